/*
 * Splits directive arguments into words in two stages, so that a word without escapes needs no
 * copy. The splitter moves a cursor over the text, hands out each word as a range of that same
 * text and notes whether a backslash in it must drop out. The value functions act on that note
 * later, so the text has to outlive the word. Both stages test for an escape in the same way and
 * must change together.
 */
#include "apache_word.h"

#include <string.h>

namespace {

// The bytes that end a run of plain ones in a word: white space, and the
// backslash, which may escape.
struct Stops {
  bool plain[256] = {};
  Stops() {
    // The white space here must match isSpace: a stop that isSpace did not skip would give an
    // empty word without moving the cursor, and a caller's loop would never end.
    for (const char* c = " \t\n\v\f\r\\"; *c != 0; ++c)
      plain[static_cast<unsigned char>(*c)] = true;
  }
};
const Stops kStops;

// White space as the server's word splitting knows it (the C library's
// isspace in the C locale).
inline bool isSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

}  // namespace

bool tav_apache_next_word(const char** cursor, size_t* remaining,
                          TavApacheWord* word) {
  const char* p = *cursor;
  const char* end = p + *remaining;
  while (p < end && isSpace(*p)) ++p;
  if (p == end) {
    *cursor = p;
    *remaining = 0;
    return false;
  }
  *word = TavApacheWord();
  const char* start = p;
  if (*p == '"' || *p == '\'') {
    const char quote = *p;
    start = ++p;
    while (p < end && *p != quote) {
      if (*p == '\\' && p + 1 < end && (p[1] == quote || p[1] == '\\')) {
        word->escapes = true;
        ++p;
      }
      ++p;
    }
    word->quote = quote;
    // The scan stopped either on the closing quote or at the end of the text.
    word->closed = p < end;
    word->text = {start, static_cast<size_t>(p - start)};
    if (p < end) ++p;  // the closing quote
  } else {
    for (;;) {
      while (p < end && !kStops.plain[static_cast<unsigned char>(*p)]) ++p;
      if (p == end || *p != '\\') break;
      if (p + 1 < end && p[1] == '\\') word->escapes = true;
      ++p;
    }
    word->text = {start, static_cast<size_t>(p - start)};
  }
  *remaining = static_cast<size_t>(end - p);
  *cursor = p;
  return true;
}

bool tav_apache_word_value(const TavApacheWord& word, TavByteBuffer* out) {
  const char* p = word.text.text;
  const size_t length = word.text.length;
  if (!word.escapes) return out->append(p, length);
  if (!out->reserve(length)) return false;
  for (size_t i = 0; i < length; ++i) {
    const bool escaped =
        p[i] == '\\' && i + 1 < length &&
        (p[i + 1] == '\\' || (word.quote != 0 && p[i + 1] == word.quote));
    // Skips to the escaped character, which is appended without being tested itself: four
    // backslashes give two.
    if (escaped) ++i;
    if (!out->append(p + i, 1)) return false;
  }
  return true;
}

bool tav_apache_word_text(const TavApacheWord& word, TavByteBuffer* scratch,
                          TavTextRange* value) {
  if (!word.escapes) {
    *value = word.text;
    return true;
  }
  scratch->clear();
  if (!tav_apache_word_value(word, scratch)) return false;
  *value = {scratch->data(), scratch->size()};
  return true;
}
