// The XML line of one listing entry:
//
//   <entry name="NAME" type="directory|executable|file"/>
//
// NAME is written so that every line is well-formed XML 1.0 whatever bytes
// a file name holds: the five markup characters as their entities, tab,
// line feed and carriage return as character references (so a name never
// breaks a line), and every character XML does not allow, as well as every
// byte that is not part of a valid UTF-8 sequence, as U+FFFD.
#include <kztav/tav_xml.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <kzsvc/kz_text_rules.h>

namespace {

const char kHead[] = "<entry name=\"";
const char kMiddle[] = "\" type=\"";
const char kTail[] = "\"/>";
const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The longest text one input byte can turn into ("&quot;", "&apos;").
const size_t kWorstPerByte = 6;

// What to do with a byte that starts a character.
enum ByteClass : unsigned char {
  kCopy,     // printable ASCII, written as it is
  kEscape,   // written as the text of kEscapes
  kControl,  // a C0 control XML does not allow: U+FFFD
  kHigh,     // starts a multi-byte sequence, or is invalid
};

struct Escape {
  const char* text;
  unsigned char length;
};

struct Tables {
  ByteClass cls[256];
  Escape escapes[128];
};

constexpr Tables makeTables() {
  Tables t{};
  for (int b = 0; b < 256; ++b) {
    if (b >= 0x80)
      t.cls[b] = kHigh;
    else if (b < 0x20)
      t.cls[b] = kControl;
    else
      t.cls[b] = kCopy;
  }
  struct {
    unsigned char byte;
    const char* text;
    unsigned char length;
  } const table[] = {
      {'&', "&amp;", 5},  {'<', "&lt;", 4},    {'>', "&gt;", 4},
      {'"', "&quot;", 6}, {'\'', "&apos;", 6}, {'\t', "&#9;", 4},
      {'\n', "&#10;", 5}, {'\r', "&#13;", 5},
  };
  for (const auto& row : table) {
    t.cls[row.byte] = kEscape;
    t.escapes[row.byte] = Escape{row.text, row.length};
  }
  return t;
}

constexpr Tables kTables = makeTables();

char* put(char* to, const char* text, size_t length) {
  memcpy(to, text, length);
  return to + length;
}

// The type text of a kind, or null for a kind the line does not know.
const char* typeOf(int kind, size_t* length) {
  switch (kind) {
    case TAV_ENTRY_DIRECTORY: *length = 9; return "directory";
    case TAV_ENTRY_EXECUTABLE: *length = 10; return "executable";
    case TAV_ENTRY_FILE: *length = 4; return "file";
    default: return nullptr;
  }
}

// The fixed part of every line: head, middle, the longest type and tail.
const size_t kFixed = sizeof kHead + sizeof kMiddle + sizeof kTail + 10;

}  // namespace

size_t tav_ls_cmd_xml_room(size_t name_length) {
  if (name_length > (SIZE_MAX - kFixed) / kWorstPerByte) return 0;
  return kFixed + name_length * kWorstPerByte;
}

size_t tav_ls_cmd_write_xml(char* out, const char* name, size_t name_length,
                            int kind) {
  size_t typeLength;
  const char* type = typeOf(kind, &typeLength);
  if (type == nullptr || name == nullptr) return 0;

  // The room asked for is the worst case, so the pass never checks it.
  char* to = put(out, kHead, sizeof kHead - 1);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(name);
  const unsigned char* const end = s + name_length;
  while (s != end) {
    switch (kTables.cls[*s]) {
      case kCopy: {
        // Names are mostly plain ASCII: copy the whole run at once.
        const unsigned char* run = s;
        do ++s;
        while (s != end && kTables.cls[*s] == kCopy);
        to = put(to, reinterpret_cast<const char*>(run),
                 static_cast<size_t>(s - run));
        break;
      }
      case kEscape: {
        const Escape& e = kTables.escapes[*s++];
        to = put(to, e.text, e.length);
        break;
      }
      case kControl:
        to = put(to, kReplacement, 3);
        ++s;
        break;
      case kHigh: {
        const size_t length =
            kz_utf8_sequence_length(s, static_cast<size_t>(end - s));
        if (length == 0) {
          // Each byte that belongs to no valid sequence is one U+FFFD.
          to = put(to, kReplacement, 3);
          ++s;
        } else if (length == 3 && s[0] == 0xEF && s[1] == 0xBF &&
                   (s[2] == 0xBE || s[2] == 0xBF)) {
          // U+FFFE and U+FFFF are valid UTF-8 but not XML characters.
          to = put(to, kReplacement, 3);
          s += 3;
        } else {
          to = put(to, reinterpret_cast<const char*>(s), length);
          s += length;
        }
        break;
      }
    }
  }
  to = put(to, kMiddle, sizeof kMiddle - 1);
  to = put(to, type, typeLength);
  to = put(to, kTail, sizeof kTail - 1);
  return static_cast<size_t>(to - out);
}

char* tav_ls_cmd_generate_xml(const char* name, int kind, int mode) {
  size_t typeLength;
  if (name == nullptr || mode != TAV_XML_ENTRY_LINE ||
      typeOf(kind, &typeLength) == nullptr)
    return nullptr;
  const size_t nameLength = strlen(name);
  const size_t room = tav_ls_cmd_xml_room(nameLength);
  if (room == 0) return nullptr;
  char* xml = static_cast<char*>(malloc(room));
  if (xml == nullptr) return nullptr;
  xml[tav_ls_cmd_write_xml(xml, name, nameLength, kind)] = 0;
  return xml;
}
