/*
 * Checks the XML line of a listing entry against a small strict reader written here, so the
 * generator is not judged by its own rules. A name goes through generate, which turns the malloc'd
 * result into a string, then through parseEntry, which accepts one complete element or sets an
 * error. checkedName joins the two and hands back the name still escaped, for tables of exact
 * expectations. The last tests compare the buffer form with the allocating form and feed
 * pseudo-random names to the reader, which also decodes them for a round trip.
 */
#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>

#include <gtest/gtest.h>
#include <kztav/tav_xml.h>

namespace {

// U+FFFD as its three UTF-8 bytes, the form in which a replacement shows up in the output.
const std::string kFFFD = "\xEF\xBF\xBD";

// The Char ranges of XML 1.0. The gaps matter as much as the ranges: C0 controls other than tab,
// LF and CR, the surrogates, and U+FFFE and U+FFFF fall outside, while DEL and the C1 controls are
// inside.
bool isXmlChar(unsigned long c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Decodes one UTF-8 character at text[*i] strictly (no overlongs, no
// surrogates, nothing past U+10FFFF); false when there is none.
bool decodeUtf8(const std::string& text, size_t* i, unsigned long* c) {
  const unsigned char b = static_cast<unsigned char>(text[*i]);
  size_t n;
  unsigned long value;
  // The smallest value that needs this many bytes; anything below it is an overlong form. C0 AF
  // decodes to 0x2F, which is under 0x80, so it is refused.
  unsigned long min;
  if (b < 0x80) {
    *c = b;
    ++*i;
    return true;
  } else if ((b & 0xE0) == 0xC0) {
    n = 2, value = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, value = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, value = b & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // A sequence cut off by the end of the text. On this and every other failure *i and *c keep
  // their old values, so the caller must stop or advance by itself.
  if (*i + n > text.size()) return false;
  for (size_t k = 1; k < n; ++k) {
    const unsigned char t = static_cast<unsigned char>(text[*i + k]);
    if ((t & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC, the euro
    // sign.
    value = (value << 6) | (t & 0x3F);
  }
  if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
    return false;
  *c = value;
  *i += n;
  return true;
}

// Checks that `line` is exactly one well-formed entry element as a strict
// XML 1.0 reader sees it, and gives back the attribute value as the reader
// would decode it. An empty result with `error` set means it is not.
std::string parseEntry(const std::string& line, std::string* type,
                       std::string* error) {
  const std::string head = "<entry name=\"";
  if (line.compare(0, head.size(), head) != 0) {
    *error = "bad start";
    return "";
  }
  std::string value;
  size_t i = head.size();
  for (;;) {
    if (i >= line.size()) {
      *error = "unterminated attribute";
      return "";
    }
    const char ch = line[i];
    // Only a raw double quote ends the value. A raw '>' or apostrophe would pass this reader,
    // because XML allows both here; that they are escaped is pinned by the table in
    // EscapesMarkupAndLineBreaks.
    if (ch == '"') break;
    if (ch == '<') {
      *error = "raw '<' in attribute";
      return "";
    }
    if (ch == '\t' || ch == '\n' || ch == '\r') {
      *error = "raw white space that attribute normalisation would change";
      return "";
    }
    if (ch == '&') {
      const size_t semi = line.find(';', i);
      if (semi == std::string::npos) {
        *error = "'&' without ';'";
        return "";
      }
      // The text between '&' and ';', so "&#10;" gives "#10". Only the five predefined entities
      // and decimal references are known; a hexadecimal one such as "&#xA;" is reported as
      // unknown.
      const std::string ref = line.substr(i + 1, semi - i - 1);
      unsigned long c = 0;
      if (ref == "amp")
        c = '&';
      else if (ref == "lt")
        c = '<';
      else if (ref == "gt")
        c = '>';
      else if (ref == "quot")
        c = '"';
      else if (ref == "apos")
        c = '\'';
      else if (ref.size() >= 2 && ref[0] == '#' &&
               ref.find_first_not_of("0123456789", 1) == std::string::npos)
        c = strtoul(ref.c_str() + 1, nullptr, 10);
      else {
        *error = "unknown reference &" + ref + ";";
        return "";
      }
      // A reference does not make a forbidden character legal: "&#0;" or "&#1;" is as ill-formed
      // as the raw byte.
      if (!isXmlChar(c)) {
        *error = "reference to a character XML does not allow";
        return "";
      }
      // Only ASCII is ever referenced, so one byte holds it.
      value += static_cast<char>(c);
      i = semi + 1;
      continue;
    }
    const size_t start = i;
    unsigned long c;
    if (!decodeUtf8(line, &i, &c)) {
      *error = "invalid UTF-8";
      return "";
    }
    if (!isXmlChar(c)) {
      *error = "character XML does not allow";
      return "";
    }
    // Appends the original bytes rather than encoding c again, so a valid name can be compared
    // byte for byte.
    value.append(line, start, i - start);
  }
  const std::string middle = "\" type=\"";
  // i still stands on the closing quote, which is why the expected text begins with one.
  if (line.compare(i, middle.size(), middle) != 0) {
    *error = "bad type attribute";
    return "";
  }
  i += middle.size();
  const size_t close = line.find('"', i);
  // Compares the whole rest of the line, so a trailing line feed or a second element after "/>" is
  // an error too.
  if (close == std::string::npos || line.substr(close) != "\"/>") {
    *error = "bad end";
    return "";
  }
  *type = line.substr(i, close - i);
  if (*type != "directory" && *type != "executable" && *type != "file") {
    *error = "unknown type " + *type;
    return "";
  }
  error->clear();
  return value;
}

// Copies the line and frees the original. A null result becomes "(null)", which no real line can
// equal. The name is passed as a C string, so it ends at its first NUL; names that hold one need
// the buffer form.
std::string generate(const std::string& name, int kind = 3, int mode = 1) {
  char* xml = tav_ls_cmd_generate_xml(name.c_str(), kind, mode);
  if (xml == nullptr) return "(null)";
  std::string line(xml);
  free(xml);
  return line;
}

// The generated line after a strict reader's check; "(bad: why)" when the
// line is not well-formed.
std::string checkedName(const std::string& name) {
  const std::string line = generate(name);
  std::string type, error;
  parseEntry(line, &type, &error);
  // A refused name ends up here as well, since "(null)" fails the reader with "bad start".
  if (!error.empty()) return "(bad: " + error + ") " + line;
  const std::string head = "<entry name=\"";
  // Cuts out the escaped text, not the decoded value, so that the tables can tell "&#9;" from
  // another spelling of a tab.
  return line.substr(head.size(), line.rfind("\" type=\"") - head.size());
}

TEST(TavGenerateXml, WritesOneElementPerKind) {
  EXPECT_EQ("<entry name=\"htdocs\" type=\"directory\"/>",
            generate("htdocs", 0));
  EXPECT_EQ("<entry name=\"run.cgi\" type=\"executable\"/>",
            generate("run.cgi", 2));
  EXPECT_EQ("<entry name=\"index.html\" type=\"file\"/>",
            generate("index.html", 3));
  EXPECT_EQ("<entry name=\"\" type=\"file\"/>", generate("", 3));
}

TEST(TavGenerateXml, RefusesWhatItDoesNotKnow) {
  // 1 lies inside the range of known kinds but is not one of them, so a plain range check would
  // let it through.
  for (int kind : {-1, 1, 4, 100}) {
    SCOPED_TRACE(kind);
    EXPECT_EQ("(null)", generate("x", kind));
  }
  for (int mode : {0, 2, -1}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ("(null)", generate("x", 3, mode));
  }
  EXPECT_EQ(nullptr, tav_ls_cmd_generate_xml(nullptr, 3, 1));
}

// Text that already looks like an entity is escaped again: "&amp;" must become "&amp;amp;", or the
// reader would give back a different name.
TEST(TavGenerateXml, EscapesMarkupAndLineBreaks) {
  struct Case {
    const char* name;
    const char* expected;
  } const cases[] = {
      {"a&b", "a&amp;b"},
      {"<script>", "&lt;script&gt;"},
      {"say \"hi\"", "say &quot;hi&quot;"},
      {"it's", "it&apos;s"},
      {"tab\there", "tab&#9;here"},
      {"two\nlines", "two&#10;lines"},
      {"dos\r", "dos&#13;"},
      {"&amp;", "&amp;amp;"},
      {"\"/><evil/>", "&quot;/&gt;&lt;evil/&gt;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, checkedName(c.name));
  }
}

// The count of replacements is the point. Bytes that form no valid sequence give one U+FFFD each,
// so the surrogate ED A0 80 gives three; a valid sequence for a forbidden character, such as EF BF
// BE, gives just one.
TEST(TavGenerateXml, ReplacesWhatIsNotAnXmlCharacter) {
  const std::string r = kFFFD;
  struct Case {
    const char* what;
    // Some names are split into adjacent literals because a hex escape takes every hex digit that
    // follows: "\x01b" would be read as a single escape.
    std::string name;
    std::string expected;
    // clang-format off
  } const cases[] = {
      {"valid two-, three- and four-byte characters",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"C1 control and DEL are allowed", "\xC2\x85\x7F", "\xC2\x85\x7F"},
      {"U+FFFD itself passes", r, r},
      {"last code points", "\xEF\xBF\xBC\xF4\x8F\xBF\xBF",
       "\xEF\xBF\xBC\xF4\x8F\xBF\xBF"},
      {"C0 controls", "a\x01" "b\x1F" "c\x1B", "a" + r + "b" + r + "c" + r},
      {"a lone continuation byte", "a\x80z", "a" + r + "z"},
      {"bytes that start nothing", "\xFE\xFF\xF8", r + r + r},
      {"cut short at the end", "a\xC3", "a" + r},
      {"cut short, each byte counts", "\xE2\x82", r + r},
      {"cut short before an ASCII byte", "\xF0\x9F\x98x", r + r + r + "x"},
      {"overlong two bytes", "\xC0\xAF", r + r},
      {"overlong three bytes", "\xE0\x80\xAF", r + r + r},
      {"overlong four bytes", "\xF0\x80\x80\xAF", r + r + r + r},
      {"a UTF-16 surrogate", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"U+FFFE is one character", "\xEF\xBF\xBE", r},
      {"U+FFFF is one character", "x\xEF\xBF\xBFy", "x" + r + "y"},
      {"ISO-8859-1 text that never was converted", "na\xEFve", "na" + r + "ve"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, checkedName(c.name));
  }
}

TEST(TavGenerateXml, WorstCaseNamesFit) {
  // Every byte expands as far as any byte can; a sizing error shows under
  // the address sanitizer or valgrind.
  for (const std::string& unit :
       {std::string("\""), std::string("'"), std::string("\n"),
        std::string("\x80"), std::string("\x01")}) {
    // 4096 quotes grow to 24576 bytes of "&quot;", six for each byte of the name.
    const std::string name(4096, unit[0]);
    const std::string line = checkedName(name);
    EXPECT_EQ(std::string::npos, line.find("(bad"));
  }
}

TEST(TavWriteXml, WritesTheSameLineIntoTheCallersBuffer) {
  // The line of a name is the bytes of the name alone: the buffer form
  // takes a length, so a name may hold a NUL or be cut from a longer text.
  struct Case {
    std::string name;
    int kind;
  } const cases[] = {
      {"index.html", 3},
      {"", 0},
      {"r&d <1>", 2},
      {"caf\xC3\xA9\xFF", 3},
      {std::string(300, '"'), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t room = tav_ls_cmd_xml_room(c.name.size());
    // The '#' filler marks what the writer has not touched, with 16 bytes beyond the room to catch
    // an overrun.
    std::string out(room + 16, '#');  // past the room stays untouched
    const size_t n =
        tav_ls_cmd_write_xml(&out[0], c.name.data(), c.name.size(), c.kind);
    ASSERT_LT(n, room);  // the room holds a terminator too
    EXPECT_EQ(generate(c.name, c.kind), out.substr(0, n));
    // Starts at n, not at room, so it also shows that the writer adds no terminator of its own.
    EXPECT_EQ(std::string(room + 16 - n, '#'), out.substr(n));
  }
  char out[64];
  EXPECT_EQ(0u, tav_ls_cmd_write_xml(out, "x", 1, 1));  // no such kind
  // The explicit length keeps the NUL and the 'b'; without it the string would end after 'a'.
  const std::string withNul("a\0b", 3);
  const size_t n = tav_ls_cmd_write_xml(out, withNul.data(), withNul.size(), 3);
  EXPECT_EQ("<entry name=\"a" + kFFFD + "b\" type=\"file\"/>",
            std::string(out, n));
  EXPECT_EQ(0u, tav_ls_cmd_xml_room(SIZE_MAX));  // cannot be represented
}

TEST(TavGenerateXml, EveryNameGivesAWellFormedLine) {
  // Names built from the bytes that matter: markup, controls, lead and
  // continuation bytes of every length, and the edges of valid ranges.
  const unsigned char alphabet[] = {
      'a',  '&',  '<',  '>',  '"',  '\'', '\t', '\n', '\r', 0x01,
      0x1F, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xBE, 0xC0,
      0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  // The fixed seed repeats the same sequence on every run, so a failing name can be met again.
  std::mt19937 random(12345);
  std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
  std::uniform_int_distribution<int> size(0, 12);
  for (int round = 0; round < 20000; ++round) {
    std::string name;
    for (int n = size(random); n > 0; --n)
      name += static_cast<char>(alphabet[pick(random)]);
    const std::string line = generate(name, round % 2 == 0 ? 0 : 3);
    std::string type, error;
    const std::string value = parseEntry(line, &type, &error);
    ASSERT_EQ("", error) << line;
    // A name of characters XML allows reads back unchanged.
    bool clean = true;
    // Stops at the first byte or character XML would refuse. Such names need only a well-formed
    // line, as replacement loses their bytes; an empty name counts as clean and must read back
    // empty.
    for (size_t i = 0; i < name.size() && clean;) {
      unsigned long c;
      clean = decodeUtf8(name, &i, &c) && isXmlChar(c);
    }
    if (clean) {
      EXPECT_EQ(name, value) << line;
    }
  }
}

}  // namespace
