// Code pages and the code-page-aware text search.
//
// A byte search is exact for UTF-8, for single-byte code pages and for
// EUC-style codesets, whose bytes inside a multibyte character are never
// ASCII. Some East Asian codesets reuse ASCII values as the second byte of
// a character (0x5C '\' in Shift_JIS "\x95\x5c"), so there the search walks
// the text character by character and takes a match only where a character
// starts.
#include <kzsvc/kz_svc.h>

#include <ctype.h>
#include <langinfo.h>
#include <limits.h>
#include <locale.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <wchar.h>

#include "kz_svc_testing.h"

namespace {

enum LocaleState { kLocaleNotTried = 0, kLocaleReady, kLocaleMissing };

struct CodePage {
  char name[64];
  bool walk;          // multibyte characters may hold ASCII bytes
  LocaleState state;  // of `locale`, made at the first search that walks
  locale_t locale;
};

// Fixed size: a process sees one or two codesets, and registration must
// neither fail for want of memory nor grow without bound.
enum { kMaxCodePages = 32 };
CodePage codePages[kMaxCodePages] = {
    {"UTF-8", false, kLocaleNotTried, nullptr}};
int codePageCount = 1;

// Upper case without '-' and '_': "Shift_JIS", "SHIFT-JIS" and "shiftjis"
// all give "SHIFTJIS". False when the name does not fit.
bool foldCodeset(const char* name, char* folded, size_t size) {
  size_t length = 0;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '-' || *p == '_') continue;
    if (length + 1 >= size) return false;
    folded[length++] =
        static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  }
  folded[length] = '\0';
  return true;
}

// Codesets (folded) whose trail bytes include ASCII values, and the
// locale names under which the C library usually provides them.
struct WalkCodeset {
  const char* folded;
  const char* locales[4];
};
const WalkCodeset kWalkCodesets[] = {
    {"SHIFTJIS", {"ja_JP.SJIS", "ja_JP.sjis", "ja_JP.SHIFT_JIS", nullptr}},
    {"SJIS", {"ja_JP.SJIS", "ja_JP.sjis", "ja_JP.SHIFT_JIS", nullptr}},
    {"MSKANJI", {"ja_JP.SJIS", "ja_JP.sjis", nullptr, nullptr}},
    {"SHIFTJISX0213", {"ja_JP.SHIFT_JISX0213", nullptr, nullptr, nullptr}},
    {"CP932", {"ja_JP.CP932", "ja_JP.cp932", nullptr, nullptr}},
    {"WINDOWS31J", {"ja_JP.CP932", "ja_JP.cp932", nullptr, nullptr}},
    {"BIG5", {"zh_TW.BIG5", "zh_TW.big5", nullptr, nullptr}},
    {"BIG5HKSCS", {"zh_HK.BIG5-HKSCS", "zh_HK.big5hkscs", nullptr, nullptr}},
    {"CP950", {"zh_TW.CP950", "zh_TW.BIG5", nullptr, nullptr}},
    {"GBK", {"zh_CN.GBK", "zh_CN.gbk", nullptr, nullptr}},
    {"CP936", {"zh_CN.CP936", "zh_CN.GBK", nullptr, nullptr}},
    {"GB18030", {"zh_CN.GB18030", "zh_CN.gb18030", nullptr, nullptr}},
    {"CP949", {"ko_KR.CP949", "ko_KR.UHC", nullptr, nullptr}},
    {"UHC", {"ko_KR.UHC", "ko_KR.CP949", nullptr, nullptr}},
    {"JOHAB", {"ko_KR.JOHAB", "ko_KR.johab", nullptr, nullptr}},
    {"CP1361", {"ko_KR.JOHAB", nullptr, nullptr, nullptr}},
};

const WalkCodeset* findWalkCodeset(const char* name) {
  char folded[64];
  if (!foldCodeset(name, folded, sizeof folded)) return nullptr;
  for (const WalkCodeset& codeset : kWalkCodesets) {
    if (strcmp(codeset.folded, folded) == 0) return &codeset;
  }
  return nullptr;
}

bool sameCodeset(const char* a, const char* b) {
  char foldedA[64];
  char foldedB[64];
  return foldCodeset(a, foldedA, sizeof foldedA) &&
         foldCodeset(b, foldedB, sizeof foldedB) &&
         strcmp(foldedA, foldedB) == 0;
}

// A locale of the given name whose codeset is `codeset`, or null.
locale_t localeWithCodeset(const char* localeName, const char* codeset) {
  if (localeName == nullptr) return nullptr;
  locale_t locale = newlocale(LC_CTYPE_MASK, localeName, nullptr);
  if (locale == nullptr) return nullptr;
  if (sameCodeset(nl_langinfo_l(CODESET, locale), codeset)) return locale;
  freelocale(locale);
  return nullptr;
}

// The locale to decode a walking code page with, made once. The code page
// normally comes from the environment's locale, so that is tried first,
// then the process's current one, then the names the codeset usually has.
locale_t pageLocale(CodePage* page) {
  if (page->state == kLocaleNotTried) {
    locale_t locale = localeWithCodeset("", page->name);
    if (locale == nullptr) {
      locale = localeWithCodeset(setlocale(LC_CTYPE, nullptr), page->name);
    }
    const WalkCodeset* codeset = findWalkCodeset(page->name);
    for (int i = 0; locale == nullptr && codeset != nullptr && i < 4 &&
                    codeset->locales[i] != nullptr;
         ++i) {
      locale = localeWithCodeset(codeset->locales[i], page->name);
    }
    // Without a locale the byte search is the best there is.
    page->state = locale != nullptr ? kLocaleReady : kLocaleMissing;
    page->locale = locale;
  }
  return page->locale;
}

// The page whose search must walk characters, or null for a byte search.
// This is all the common (UTF-8) case costs.
CodePage* walkingPage(int codePage) {
  if (codePage < 1 || codePage > codePageCount) return nullptr;
  CodePage* page = &codePages[codePage - 1];
  return page->walk ? page : nullptr;
}

// Steps through the characters of a text under a decoding locale, which
// it makes the thread's own for its lifetime.
class CharacterWalker {
 public:
  CharacterWalker(locale_t locale, const char* text)
      : saved_(uselocale(locale)), end_(text + strlen(text)) {}
  ~CharacterWalker() { uselocale(saved_); }
  CharacterWalker(const CharacterWalker&) = delete;
  CharacterWalker& operator=(const CharacterWalker&) = delete;

  const char* end() const { return end_; }

  // Length of the character at `p` (before the end). A byte that starts no
  // valid character counts as one, so the walk always advances.
  size_t length(const char* p) const {
    if (static_cast<unsigned char>(*p) < 0x80) return 1;
    size_t available = static_cast<size_t>(end_ - p);
    mbstate_t state;
    memset(&state, 0, sizeof state);
    size_t n =
        mbrlen(p, available < MB_LEN_MAX ? available : MB_LEN_MAX, &state);
    return n == 0 || n > available ? 1 : n;
  }

 private:
  locale_t saved_;
  const char* end_;
};

}  // namespace

int kz_code_page_register(const char* codeset) {
  if (codeset == nullptr || codeset[0] == '\0') return 1;
  if (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0) {
    return 1;
  }
  for (int i = 0; i < codePageCount; ++i) {
    if (strcasecmp(codePages[i].name, codeset) == 0) return i + 1;
  }
  size_t length = strlen(codeset);
  if (codePageCount == kMaxCodePages || length >= sizeof codePages[0].name) {
    return 0;
  }
  CodePage* page = &codePages[codePageCount];
  memcpy(page->name, codeset, length + 1);
  page->walk = findWalkCodeset(codeset) != nullptr;
  page->state = kLocaleNotTried;
  page->locale = nullptr;
  return ++codePageCount;
}

const char* kz_code_page_name(int code_page) {
  if (code_page < 1 || code_page > codePageCount) return nullptr;
  return codePages[code_page - 1].name;
}

char* lox_strstr(int code_page, const char* text, const char* pattern) {
  if (text == nullptr || pattern == nullptr) return nullptr;
  CodePage* page = walkingPage(code_page);
  locale_t locale =
      page != nullptr && pattern[0] != '\0' ? pageLocale(page) : nullptr;
  if (locale == nullptr) return const_cast<char*>(strstr(text, pattern));

  // The byte search proposes; a proposal counts only at a character start.
  // The character boundary only moves forward, so the walk stays linear.
  CharacterWalker walker(locale, text);
  const char* boundary = text;
  for (const char* from = text;;) {
    const char* hit = strstr(from, pattern);
    if (hit == nullptr) return nullptr;
    while (boundary < hit) boundary += walker.length(boundary);
    if (boundary == hit) return const_cast<char*>(hit);
    from = hit + 1;
  }
}

bool lox_byte_search_exact(int code_page) {
  CodePage* page = walkingPage(code_page);
  return page == nullptr || pageLocale(page) == nullptr;
}

char* lox_strrchr(int code_page, const char* text, int ch) {
  if (text == nullptr) return nullptr;
  CodePage* page = walkingPage(code_page);
  char c = static_cast<char>(ch);
  locale_t locale = page != nullptr && c != '\0' ? pageLocale(page) : nullptr;
  if (locale == nullptr) return const_cast<char*>(strrchr(text, c));

  // Only a character that is this one byte is an occurrence, never the
  // second byte of a wider one.
  CharacterWalker walker(locale, text);
  const char* last = nullptr;
  for (const char* p = text; p < walker.end();) {
    size_t length = walker.length(p);
    if (length == 1 && *p == c) last = p;
    p += length;
  }
  return const_cast<char*>(last);
}

void kz_code_page_reset_for_tests() {
  for (int i = 0; i < codePageCount; ++i) {
    if (codePages[i].locale != nullptr) freelocale(codePages[i].locale);
    codePages[i].locale = nullptr;
    codePages[i].state = kLocaleNotTried;
  }
  codePageCount = 1;
}
