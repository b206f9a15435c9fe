// Value extraction from single httpd.conf lines, and the keyword search the
// configuration readers use to find the directive a line holds.
//
// The parsers are lenient: a line that does not fit gives a null result (no
// pair, for getNameValue) and the caller skips it; nothing is reported.
// getServerNameAndPort, getServerPort and getAbsPath work in place: the line
// is cut by writing NULs into it, and pointer results point into it, so
// callers copy a result before they touch the buffer again. tav_parse_alias
// only reads. White space and digits are what isspace and isdigit say; a
// blank or a tab separates words, after a keyword as between arguments, and
// words are split as the server splits them (apache_word.h).
//
// Kept on purpose, though a reader might "fix" them (see also
// config_discovery.h and alias_mapping.h):
//   - A keyword is found anywhere in a line, not only as its first word:
//     "ScriptAlias /cgi-bin/ /srv/cgi/" files an alias like "Alias" does.
//   - "Port" is matched as written, in that letter case, where every other
//     keyword is matched in any case (see getServerPort for its value).
//   - An unquoted Alias directory runs to the end of the line, blanks and
//     all; an unquoted DocumentRoot is one word or nothing.
#ifndef PROXY_ADMINSVC_APACHE_DIRECTIVE_PARSE_H
#define PROXY_ADMINSVC_APACHE_DIRECTIVE_PARSE_H

#include <stddef.h>
#include <stdint.h>

#include <kztav/tav_alloc.h>
#include <quorvel/tav_string.h>

#include "apache_word.h"
#include "tav_text.h"

// True when the `length` characters at `word` are those of `lower`, its
// letters lower case, ASCII letters of `word` in either case whatever the
// locale, as keywords are compared. Stops at the first difference, so a
// shorter `word` is read no further than its NUL.
inline bool tav_word_is(const char* word, size_t length, const char* lower) {
  for (size_t i = 0; i < length; ++i) {
    const char c = lower[i];
    // A letter's case bit set makes it lower case, and makes no other byte
    // that letter.
    if (word[i] != c && !(c >= 'a' && c <= 'z' && (word[i] | 0x20) == c))
      return false;
  }
  return true;
}

// First occurrence of `keyword` in `text`, ASCII letters compared without
// regard to case (Apache reads directive and section names that way), or
// null. A final blank of `keyword` stands for a blank or a tab. `keyword`
// must not be empty.
char* tav_find_keyword(char* text, const char* keyword);

// The keywords the configuration passes look for, and where each first
// occurs in one line, all found in one scan of it.
enum TavApacheKeyword {
  kTavOpenSection,   // "<VirtualHost "
  kTavCloseSection,  // "</VirtualHost>"
  kTavServerName,    // "ServerName "
  kTavDocumentRoot,  // "DocumentRoot "
  kTavAlias,         // "Alias "
  kTavKeywordCount
};
struct TavLineKeywords {
  char* at[kTavKeywordCount];  // null: not in the line
};

// Each keyword's first occurrence in `line`, `length` characters with no
// NUL among them, where tav_find_keyword would find it; the first `from`
// characters, blanks the caller has seen, are not looked at. ("Port",
// matched as written and in the line's code page, is left to
// tav_find_text: only one pass asks for it, and only on some lines.)
void tav_find_keywords(char* line, size_t length, TavLineKeywords* found,
                       size_t from = 0);

// `text` begins at "<VirtualHost" or "ServerName" and its blank. Returns
// the host name of the first address of a <VirtualHost> line, or of the
// ServerName (host_names.h: quotes as the server reads them, a scheme left
// out), or null when it names none: an IPv4 address (four dot-separated
// numbers: "1.example.com" is a name), an IPv6 address, "*", "_default_",
// or nothing. When the address carries a port that is not "*", *port (when
// `port` is not null) is set to it; otherwise *port is left as it was, so
// callers set it to null first. The text is cut where the name and the
// port end.
char* getServerNameAndPort(char* text, char** port);

// `text` is the whole line of a "Port" directive. Returns the port when the
// first word is followed by a value that begins with a digit, cut at its
// first white space; else null. An indented line gives null, because the
// first blank of the line is taken as the end of the keyword.
char* getServerPort(char* text);

// `text` begins at "Alias" and its blank. Finds the URL prefix and the
// directory without copying them: the prefix is the first word (quoted or
// not, apache_word.h; its value is tav_alias_prefix); the directory is the
// rest of the line with trailing white space removed, a quoted one taken up
// to its closing quote (or, never closed, without its opening quote), an
// unquoted one without a final double quote. Then one final "/" goes from
// each, except that a directory "/" stays the root directory. A relative
// directory is handed out as written. False when the line holds no pair (a
// prefix whose quote is never closed is none).
bool tav_parse_alias(const char* text, TavApacheWord* prefix,
                     TavTextRange* directory);

// The value of a prefix tav_parse_alias found, set into `out`. False when
// `out` cannot hold it.
[[nodiscard]] bool tav_alias_prefix(const TavApacheWord& prefix,
                                    TavLCPString* out);

// tav_parse_alias, with `name` and `value` set to new heap strings (created
// through `allocator`, null: the C library heap), or both to null when the
// line holds no pair. Returns 0, or TAV_MSG_NO_MEMORY (both null, nothing
// left behind) when a string cannot be created.
[[nodiscard]] uint32_t getNameValue(const char* text, TavLCPString*& name,
                                    TavLCPString*& value,
                                    TavAllocator* allocator = nullptr);

// `text` begins at "DocumentRoot" and its blank. Returns the directory
// without one final "/" ("/" itself stays), or null: nothing after the
// keyword, a quoted value without its closing quote or with nothing inside,
// an unquoted value of more than one word. A quoted value is taken whole
// (blanks, tabs and "#" inside), trailing white space aside. A relative
// directory is returned as written: the caller resolves it against the
// server root (TavApacheConfigSource).
char* getAbsPath(char* text);

#endif  // PROXY_ADMINSVC_APACHE_DIRECTIVE_PARSE_H
