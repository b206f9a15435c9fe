#include "directive_parse.h"

#include <ctype.h>
#include <string.h>

#include <kzsvc/tav_messages.h>

namespace {

bool isSpace(char c) { return isspace(static_cast<unsigned char>(c)) != 0; }
bool isDigit(char c) { return isdigit(static_cast<unsigned char>(c)) != 0; }

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

char* skipSpace(char* p) {
  while (*p != 0 && isSpace(*p)) ++p;
  return p;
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

// The ":" that separates host and port. Colons inside "[...]" belong to an
// IPv6 address; an unclosed "[" hides every colon after it.
char* portColon(char* text) {
  int depth = 0;
  for (char* p = text; *p != 0; ++p) {
    if (*p == '[') {
      ++depth;
    } else if (*p == ']') {
      if (depth > 0) --depth;
    } else if (*p == ':' && depth == 0) {
      return p;
    }
  }
  return nullptr;
}

// Ends the text at its first white space; a CRLF file or a second address
// after the port must not become part of it.
void cutAtSpace(char* text) {
  while (*text != 0 && !isSpace(*text)) ++text;
  *text = 0;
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

char* findKeyword(char* text, const char* keyword) {
  const char first = asciiLower(keyword[0]);
  for (char* p = text; *p != 0; ++p) {
    if (asciiLower(*p) != first) continue;
    size_t i = 1;
    // p[i] reaches the text's NUL before it can run past it: the NUL never
    // equals a keyword character.
    while (keyword[i] != 0 && asciiLower(p[i]) == asciiLower(keyword[i])) ++i;
    if (keyword[i] == 0) return p;
  }
  return nullptr;
}

char* getServerNameAndPort(char* text, char** port) {
  char* p = strchr(text, ' ');
  if (p == nullptr) return nullptr;
  char* value = skipSpace(p);
  if (*value == 0) return nullptr;
  cutAt(value, '>');
  cutAt(value, '\n');

  // Numeric and bracketed addresses name no host; their port still counts.
  const bool named = !isDigit(value[0]) && value[0] != '[';

  char* colon = portColon(value);
  if (colon != nullptr) {
    char* portText = colon + 1;
    cutAtSpace(portText);
    if (port != nullptr && *portText != 0) *port = portText;
    *colon = 0;
  }
  if (!named || *value == 0) return nullptr;
  value[trimmedLength(value, strlen(value))] = 0;
  return value;
}

char* getServerPort(char* text) {
  char* p = strchr(text, ' ');
  if (p == nullptr) return nullptr;
  char* value = skipSpace(p);
  if (*value == 0) return nullptr;
  cutAt(value, '\n');
  if (!isDigit(value[0])) return nullptr;
  cutAtSpace(value);
  return value;
}

uint32_t getNameValue(char* text, TavLCPString*& name, TavLCPString*& value,
                      TavAllocator* allocator) {
  name = nullptr;
  value = nullptr;
  cutAt(text, '\n');
  char* p = strchr(text, ' ');
  if (p == nullptr) return 0;
  char* nameText = skipSpace(p);
  if (*nameText == 0) return 0;
  // Only a blank ends the name: "Alias /x<TAB>/y" holds no pair.
  char* blank = strchr(nameText, ' ');
  if (blank == nullptr) return 0;
  *blank = 0;
  char* valueText = skipSpace(blank + 1);
  if (*valueText == 0) return 0;

  size_t valueLen = trimmedLength(valueText, strlen(valueText));
  if (valueText[0] == '"') {
    ++valueText;
    --valueLen;
  }
  if (valueLen > 0 && valueText[valueLen - 1] == '"') --valueLen;
  size_t nameLen = strlen(nameText);
  if (nameLen > 0 && nameText[nameLen - 1] == '/') --nameLen;
  if (valueLen > 0 && valueText[valueLen - 1] == '/') --valueLen;

  TavLCPString* n = newString(nameText, nameLen, allocator);
  if (n == nullptr) return TAV_MSG_NO_MEMORY;
  TavLCPString* v = newString(valueText, valueLen, allocator);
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
  char* candidate = text;
  char* quote = strchr(text, '"');
  if (quote != nullptr) {
    candidate = quote + 1;
    char* closing = strchr(candidate, '"');
    if (closing == nullptr) return nullptr;
    *closing = 0;
  }
  candidate[trimmedLength(candidate, strlen(candidate))] = 0;
  // The first "/" also skips the keyword of an unquoted value.
  char* path = strchr(candidate, '/');
  if (path == nullptr) return nullptr;
  if (strpbrk(path, " \t") != nullptr) return nullptr;
  const size_t length = strlen(path);
  if (path[length - 1] == '/') path[length - 1] = 0;
  return path;
}
