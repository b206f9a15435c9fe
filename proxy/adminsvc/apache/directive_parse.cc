#include "directive_parse.h"

#include <ctype.h>
#include <string.h>

#include <kzsvc/tav_messages.h>

#include "host_names.h"
#include "tav_byte_scan.h"

namespace {

bool isSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return isdigit(static_cast<unsigned char>(c)) != 0; }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

char* skipSpace(const char* p) {
  while (*p != 0 && isSpace(*p)) ++p;
  return const_cast<char*>(p);
}

// The first blank or tab: where a keyword ends and its value begins.
char* firstBlank(const char* text) {
  const char* p = text + strcspn(text, " \t");
  return *p != 0 ? const_cast<char*>(p) : nullptr;
}

void cutAt(char* text, char c) {
  char* p = strchr(text, c);
  if (p != nullptr) *p = 0;
}

// Drops trailing white space but never the first character: callers pass
// text that begins with a non-blank, or accept an empty result.
size_t trimmedLength(const char* text, size_t length) {
  while (length > 1 && isSpace(text[length - 1])) --length;
  if (length == 1 && isSpace(text[0])) length = 0;
  return length;
}

// Ends the text at its first white space; a CRLF file or a second address
// after the port must not become part of it.
void cutAtSpace(char* text) {
  while (*text != 0 && !isSpace(*text)) ++text;
  *text = 0;
}

// True when `text` begins with `keyword`: ASCII letters in any case, and a
// blank of the keyword standing for a blank or a tab. `text` may end before
// the keyword does: its NUL matches no keyword character.
bool keywordAt(const char* text, const char* keyword) {
  for (size_t i = 0; keyword[i] != 0; ++i) {
    if (asciiLower(text[i]) != asciiLower(keyword[i]) &&
        !(keyword[i] == ' ' && text[i] == '\t')) {
      return false;
    }
  }
  return true;
}

TavLCPString* newString(const char* text, size_t length,
                        TavAllocator* allocator) {
  TavLCPString* s = new (allocator) TavLCPString(allocator);
  if (s == nullptr) return nullptr;
  if (!s->set(text, static_cast<int>(length))) {
    delete s;
    return nullptr;
  }
  return s;
}

}  // namespace

char* tav_find_keyword(char* text, const char* keyword) {
  const char first = asciiLower(keyword[0]);
  for (char* p = text; *p != 0; ++p) {
    if (asciiLower(*p) == first && keywordAt(p, keyword)) return p;
  }
  return nullptr;
}

namespace {

// What a blank, a tab or a "<" at `p` may be part of: the end of one of
// the keywords that end in a blank, or the start of the closing tag. The
// first occurrence of each is kept.
inline void keywordAround(char* line, char* p, TavLineKeywords* found) {
  if (*p == '<') {
    if (found->at[kTavCloseSection] == nullptr &&
        tav_word_is(p, 14, "</virtualhost>")) {
      found->at[kTavCloseSection] = p;
    }
    return;
  }
  const size_t before = static_cast<size_t>(p - line);
  if (before < 5) return;
  TavApacheKeyword k;
  size_t length;
  const char* text;
  // Letters only: a letter's case bit set makes it lower case, and makes
  // no other byte that letter.
  switch (p[-1] | 0x20) {
    case 's': k = kTavAlias; length = 5; text = "alias"; break;
    case 'e': k = kTavServerName; length = 10; text = "servername"; break;
    case 't':
      length = 12;
      if (before >= length && p[-12] == '<') {
        k = kTavOpenSection;
        text = "<virtualhost";
      } else {
        k = kTavDocumentRoot;
        text = "documentroot";
      }
      break;
    default: return;
  }
  if (found->at[k] == nullptr && before >= length &&
      tav_word_is(p - length, length, text)) {
    found->at[k] = p - length;
  }
}

}  // namespace

void tav_find_keywords(char* line, size_t length, TavLineKeywords* found,
                       size_t from) {
  for (char*& at : found->at) at = nullptr;
  // Four of the keywords end in a blank, the fifth begins with "<", and a
  // line holds few of either: only there is anything compared. The first
  // blank that ends a keyword ends its first occurrence.
  tav_scan_bytes(line, length, from, ' ', '\t', '<', [&](size_t at) {
    keywordAround(line, line + at, found);
    return true;
  });
}

char* getServerNameAndPort(char* text, char** port) {
  char* p = firstBlank(text);
  if (p == nullptr) return nullptr;
  // The arguments run to the ">" of a <VirtualHost> line, or to the end.
  size_t length = strcspn(p, ">\n");
  TavHostAddress address;
  const char* cursor = p;
  const bool found = text[0] == '<'
                         ? tav_next_vhost_address(&cursor, &length, &address)
                         : tav_server_name_value({p, length}, &address);
  if (!found) return nullptr;
  // The pieces lie inside the text, quotes aside: each is cut where it
  // ends, the host's end (a ":" or what follows the word) first.
  char* host = const_cast<char*>(address.host.text);
  char* portText = const_cast<char*>(address.port.text);
  host[address.host.length] = 0;
  if (address.port.length != 0) {
    // A quoted value may hold white space: a port ends at its first.
    portText[address.port.length] = 0;
    cutAtSpace(portText);
    if (port != nullptr && *portText != 0) *port = portText;
  }
  if (address.kind != TavHostAddress::kName) return nullptr;
  return host;
}

char* getServerPort(char* text) {
  char* p = firstBlank(text);
  if (p == nullptr) return nullptr;
  char* value = skipSpace(p);
  if (*value == 0) return nullptr;
  cutAt(value, '\n');
  if (!isDigit(value[0])) return nullptr;
  cutAtSpace(value);
  return value;
}

bool tav_parse_alias(const char* text, TavApacheWord* prefix,
                     TavTextRange* directory) {
  const char* p = firstBlank(text);
  if (p == nullptr) return false;
  const size_t newline = strcspn(p, "\n");
  size_t remaining = newline;
  TavApacheWord name;
  if (!tav_apache_next_word(&p, &remaining, &name) || !name.closed)
    return false;
  const char* end = p + remaining;
  const char* valueText = p;
  while (valueText < end && isSpace(*valueText)) ++valueText;
  size_t valueLen =
      trimmedLength(valueText, static_cast<size_t>(end - valueText));
  if (valueLen == 0) return false;

  if (valueText[0] == '"') {
    ++valueText;
    --valueLen;
    const char* closing =
        static_cast<const char*>(memchr(valueText, '"', valueLen));
    if (closing != nullptr) valueLen = static_cast<size_t>(closing - valueText);
  } else if (valueText[valueLen - 1] == '"') {
    --valueLen;
  }
  // An escape ends in "\\" or a quote, never in "/": the final "/" is the
  // value's.
  TavTextRange& raw = name.text;
  if (raw.length > 0 && raw.text[raw.length - 1] == '/') --raw.length;
  // "/" alone is the root directory, not an empty one.
  if (valueLen > 1 && valueText[valueLen - 1] == '/') --valueLen;
  *prefix = name;
  *directory = {valueText, valueLen};
  return true;
}

bool tav_alias_prefix(const TavApacheWord& prefix, TavLCPString* out) {
  if (!prefix.escapes)
    return out->set(prefix.text.text, static_cast<int>(prefix.text.length));
  TavByteBuffer value;
  return tav_apache_word_value(prefix, &value) &&
         out->set(value.data(), static_cast<int>(value.size()));
}

uint32_t getNameValue(const char* text, TavLCPString*& name,
                      TavLCPString*& value, TavAllocator* allocator) {
  name = nullptr;
  value = nullptr;
  TavApacheWord prefix;
  TavTextRange directory;
  if (!tav_parse_alias(text, &prefix, &directory)) return 0;
  TavLCPString* n = new (allocator) TavLCPString(allocator);
  if (n == nullptr || !tav_alias_prefix(prefix, n)) {
    delete n;
    return TAV_MSG_NO_MEMORY;
  }
  TavLCPString* v = newString(directory.text, directory.length, allocator);
  if (v == nullptr) {
    delete n;
    return TAV_MSG_NO_MEMORY;
  }
  name = n;
  value = v;
  return 0;
}

char* getAbsPath(char* text) {
  cutAt(text, '\n');
  char* p = firstBlank(text);
  if (p == nullptr) return nullptr;
  char* path = skipSpace(p);
  const bool quoted = *path == '"';
  if (quoted) {
    ++path;
    char* closing = strchr(path, '"');
    if (closing == nullptr) return nullptr;
    *closing = 0;
  }
  const size_t length = trimmedLength(path, strlen(path));
  path[length] = 0;
  if (length == 0) return nullptr;
  // Unquoted, a blank or a tab would start a second argument.
  if (!quoted && strpbrk(path, " \t") != nullptr) return nullptr;
  if (length > 1 && path[length - 1] == '/') path[length - 1] = 0;
  return path;
}
