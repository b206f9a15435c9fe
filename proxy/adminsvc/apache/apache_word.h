// Words of an Apache directive's arguments as the server splits them: the
// one word rule of the reader (Include, ServerRoot, Define, conditions,
// macros, host names, an Alias's URL prefix).
//
// A word is what follows the white space at the cursor (blanks, tabs, line
// ends, vertical tabs and form feeds). One that begins with a double or a
// single quote runs to the next unescaped quote of the same kind, which is
// dropped; inside it a backslash escapes that quote and a backslash
// (`"a\"b"` is `a"b`, `"a\\"` is `a\`). Any other word runs to the next
// white space, quotes inside it kept (`a"b` is `a"b`),
// and there too a doubled backslash is one. Every other backslash stays.
// Text right after a closing quote starts the next word. A quote that is
// never closed quotes the rest of the text.
#ifndef PROXY_ADMINSVC_APACHE_APACHE_WORD_H
#define PROXY_ADMINSVC_APACHE_APACHE_WORD_H

#include <stddef.h>

#include <kztav/tav_alloc.h>

#include "tav_byte_buffer.h"
#include "tav_text.h"

// True for the characters that separate words.
inline bool tav_is_blank(char c) { return c == ' ' || c == '\t'; }

// The text at *cursor, `*remaining` characters of it (no NUL needed),
// after its white space: false when nothing is left. Otherwise `word` is
// set to the word's text as written, without its quotes; `quoted` tells
// whether it was quoted and `escapes` whether a backslash inside must drop
// out (tav_apache_unescape). *cursor and *remaining move past the word.
struct TavApacheWord {
  TavTextRange text;
  char quote = 0;        // '"' or '\'' when quoted
  bool closed = true;    // false: quoted, and the quote is never closed
  bool escapes = false;  // holds a backslash that drops out
};
bool tav_apache_next_word(const char** cursor, size_t* remaining,
                          TavApacheWord* word);

// Appends the word's value to `out`: its text, with the backslash of each
// escape left out. False when `out` cannot grow.
[[nodiscard]] bool tav_apache_word_value(const TavApacheWord& word,
                                         TavByteBuffer* out);

// The word's value as a range: its text when nothing drops out of it, else
// its value made in `scratch` (emptied first; the range is valid until
// `scratch` changes). False when `scratch` cannot hold it.
[[nodiscard]] bool tav_apache_word_text(const TavApacheWord& word,
                                        TavByteBuffer* scratch,
                                        TavTextRange* value);

#endif  // PROXY_ADMINSVC_APACHE_APACHE_WORD_H
