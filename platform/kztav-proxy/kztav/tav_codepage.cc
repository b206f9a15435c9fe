// The local code page and the conversion of its text to UTF-8.
//
// The code page is the codeset of LC_CTYPE as the environment sets it; the
// process's own locale is never changed. The plain C/POSIX locale counts as
// UTF-8, since file names on Linux are UTF-8 by convention.
//
// Conversion routes, chosen once per code page:
//   - UTF-8 (and a number that names no registered code page): the text is
//     validated and copied; no iconv descriptor is needed.
//   - any other code page: iconv, with one descriptor per process and code
//     page, opened on first use and kept for the rest of the run.
//   - a code page that iconv does not know: ASCII is copied and every byte
//     from 0x80 up becomes U+FFFD, so names still list, visibly marred.
// Every byte that is invalid in the source code page becomes U+FFFD; none is
// dropped. What iconv writes is checked like UTF-8 input before it is kept.
// Text that is all ASCII is copied as it is whenever the code page maps ASCII
// to itself, which is checked when its route is set up.
//
// The descriptors are shared, so the converter is for one thread at a time,
// like the strings that use it.
#include <kztav/tav_strsupport.h>

#include <ctype.h>
#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/kz_text_rules.h>
#include <kzsvc/tav_messages.h>
#include <quorvel/tav_string.h>

#include "tav_internal.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD

// The name of the LC_CTYPE locale as the C library takes it from the
// environment: LC_ALL, LC_CTYPE, then LANG, the first that is not empty.
const char* environmentCtypeName() {
  static const char* const kVariables[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  for (const char* variable : kVariables) {
    const char* value = getenv(variable);
    if (value != nullptr && value[0] != 0) return value;
  }
  return "C";
}

// True when the locale's name alone tells that its codeset counts as UTF-8,
// so the locale need not be loaded (loading it costs more than the rest of
// a small listing): the C and POSIX locales, and a name whose codeset part
// ("en_US.UTF-8", "de_DE.utf8@euro") is UTF-8, the codeset of any such
// locale. A locale that is missing counts as UTF-8 as well.
bool nameSettlesUtf8(const char* name) {
  if (strcmp(name, "C") == 0 || strcmp(name, "POSIX") == 0) return true;
  const char* dot = strchr(name, '.');
  if (dot == nullptr) return false;
  // Compared as the C library normalises codeset names: letters and digits
  // only, without regard to case.
  char normal[8];
  size_t n = 0;
  for (const char* c = dot + 1; *c != 0 && *c != '@'; ++c) {
    if (!isalnum(static_cast<unsigned char>(*c))) continue;
    if (n == sizeof normal - 1) return false;
    normal[n++] = static_cast<char>(tolower(static_cast<unsigned char>(*c)));
  }
  normal[n] = 0;
  return strcmp(normal, "utf8") == 0;
}

int registerLocalCodePage() {
  // Kept for the whole run: the registry may hold on to the name.
  static char codeset[128];
  strcpy(codeset, "UTF-8");
  if (nameSettlesUtf8(environmentCtypeName()))
    return kz_code_page_register(codeset);
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
  if (locale != static_cast<locale_t>(0)) {
    const char* name = nl_langinfo_l(CODESET, locale);
    if (name != nullptr && name[0] != 0 &&
        strcmp(name, "ANSI_X3.4-1968") != 0 && strlen(name) < sizeof codeset)
      strcpy(codeset, name);
    freelocale(locale);
  }
  return kz_code_page_register(codeset);
}

enum class Kind { kUtf8, kIconv, kAsciiOnly };

struct Route {
  Route* next;
  int codePage;
  Kind kind;
  bool asciiIsAscii;  // ASCII text comes out unchanged
  iconv_t descriptor;
};

Route* routes = nullptr;
int descriptorsOpened = 0;

bool isUtf8Name(const char* name) {
  return strcasecmp(name, "UTF-8") == 0 || strcasecmp(name, "UTF8") == 0;
}

// True when every ASCII byte converts to itself. Not so for the stateful
// encodings (escape sequences are ASCII bytes) and for code pages that put
// other characters on ASCII positions; their text always goes to iconv.
bool mapsAsciiToItself(iconv_t descriptor) {
  char in[128];
  for (int i = 0; i < 128; ++i) in[i] = static_cast<char>(i);
  char out[128 * 4];
  char* inPtr = in;
  size_t inLeft = sizeof in;
  char* outPtr = out;
  size_t outLeft = sizeof out;
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  const size_t rc = iconv(descriptor, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  return rc != static_cast<size_t>(-1) && inLeft == 0 &&
         static_cast<size_t>(outPtr - out) == sizeof in &&
         memcmp(in, out, sizeof in) == 0;
}

Route* routeFor(int codePage) {
  for (Route* r = routes; r != nullptr; r = r->next)
    if (r->codePage == codePage) return r;
  Route* route = static_cast<Route*>(malloc(sizeof(Route)));
  if (route == nullptr) return nullptr;
  route->codePage = codePage;
  route->kind = Kind::kUtf8;
  route->asciiIsAscii = true;
  route->descriptor = reinterpret_cast<iconv_t>(-1);
  if (!tavCodePageIsUtf8(codePage)) {
    const char* name = kz_code_page_name(codePage);
    route->descriptor = iconv_open("UTF-8", name);
    if (route->descriptor == reinterpret_cast<iconv_t>(-1)) {
      route->kind = Kind::kAsciiOnly;
    } else {
      ++descriptorsOpened;
      route->kind = Kind::kIconv;
      route->asciiIsAscii = mapsAsciiToItself(route->descriptor);
    }
  }
  route->next = routes;
  routes = route;
  return route;
}

// Collects converted text and hands it to the string in large pieces, so an
// exact-fit string grows once per piece rather than once per character.
class Sink {
 public:
  explicit Sink(TavStringT<char>& out) : out_(out), used_(0), failed_(false) {}

  // Room for at least `n` more bytes (n <= kSize), flushing when needed.
  char* room(size_t n) {
    if (kSize - used_ < n) flush();
    return buffer_ + used_;
  }
  void put(const char* text, size_t n) {
    while (n > 0) {
      if (used_ == kSize) flush();
      size_t chunk = kSize - used_;
      if (chunk > n) chunk = n;
      memcpy(buffer_ + used_, text, chunk);
      used_ += chunk;
      text += chunk;
      n -= chunk;
    }
  }
  void replacement() { put(kReplacement, 3); }
  void advance(size_t n) { used_ += n; }
  char* position() { return buffer_ + used_; }
  size_t left() const { return kSize - used_; }

  void flush() {
    if (used_ > 0 && !failed_ && !out_.append(buffer_, static_cast<int>(used_)))
      failed_ = true;
    used_ = 0;
  }
  // Flushes what is left; 0, or the code of a string that could not grow.
  unsigned int finish() {
    flush();
    return failed_ ? static_cast<unsigned int>(TAV_MSG_NO_MEMORY) : 0u;
  }
  bool failed() const { return failed_; }

 private:
  enum { kSize = 4096 };
  TavStringT<char>& out_;
  size_t used_;
  bool failed_;
  char buffer_[kSize];
};

void copyUtf8(Sink& sink, const unsigned char* s, size_t length) {
  const unsigned char* const end = s + length;
  const unsigned char* run = s;  // start of bytes that pass unchanged
  while (s != end) {
    if (*s < 0x80) {
      ++s;
      continue;
    }
    const size_t n = kz_utf8_sequence_length(s, static_cast<size_t>(end - s));
    if (n != 0) {
      s += n;
      continue;
    }
    sink.put(reinterpret_cast<const char*>(run), static_cast<size_t>(s - run));
    sink.replacement();
    run = ++s;
  }
  sink.put(reinterpret_cast<const char*>(run), static_cast<size_t>(s - run));
}

void copyAscii(Sink& sink, const unsigned char* s, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (s[i] < 0x80) {
      *sink.room(1) = static_cast<char>(s[i]);
      sink.advance(1);
    } else {
      sink.replacement();
    }
  }
}

// iconv's output is not trusted: for some code pages the C library writes
// forms that are not UTF-8 at all (values beyond U+10FFFF as 4-, 5- and
// 6-byte sequences). Each piece goes through the same check as UTF-8 input
// before it is kept, so whatever comes out of here is valid UTF-8.
void convertWithIconv(Sink& sink, iconv_t descriptor, const char* text,
                      size_t length) {
  // Start from the initial shift state: the descriptor is shared, and the
  // previous text may have ended anywhere.
  iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  // iconv writes whole characters only, so a piece never ends inside one.
  char piece[1024];
  char* in = const_cast<char*>(text);
  size_t inLeft = length;
  while (inLeft > 0 && !sink.failed()) {
    char* out = piece;
    size_t outLeft = sizeof piece;
    const size_t rc = iconv(descriptor, &in, &inLeft, &out, &outLeft);
    const int error = errno;
    copyUtf8(sink, reinterpret_cast<const unsigned char*>(piece),
             static_cast<size_t>(out - piece));
    if (rc != static_cast<size_t>(-1)) break;
    if (error == E2BIG) continue;
    // EILSEQ (invalid here), EINVAL (cut short at the end) or anything
    // else: this byte is no character; mark it and go on with the next.
    sink.replacement();
    ++in;
    --inLeft;
    iconv(descriptor, nullptr, nullptr, nullptr, nullptr);
  }
  // Back to the initial shift state; UTF-8 output needs no closing bytes,
  // but a stateful source may have pending output.
  char* out = piece;
  size_t outLeft = sizeof piece;
  iconv(descriptor, nullptr, nullptr, &out, &outLeft);
  copyUtf8(sink, reinterpret_cast<const unsigned char*>(piece),
           static_cast<size_t>(out - piece));
}

bool isAscii(const unsigned char* s, size_t length) {
  unsigned char any = 0;
  for (size_t i = 0; i < length; ++i) any |= s[i];
  return any < 0x80;
}

}  // namespace

int tavConverterDescriptorsOpened() { return descriptorsOpened; }

bool tavCodePageIsUtf8(int code_page) {
  const char* name = kz_code_page_name(code_page);
  return name == nullptr || isUtf8Name(name);
}

int tavsvc_get_local_code_page() {
  // Asked once per listed name: the locale is looked at only the first time.
  static const int codePage = registerLocalCodePage();
  return codePage;
}

unsigned int TavCPToUTF8Converter::convert(TavStringT<char>& out,
                                           const char* text, int length) {
  if (text == nullptr || length <= 0) return 0;
  const Route* route = routeFor(code_page_);
  if (route == nullptr) return TAV_MSG_NO_MEMORY;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
  const size_t size = static_cast<size_t>(length);
  if (route->asciiIsAscii && isAscii(bytes, size))
    return out.append(text, length)
               ? 0u
               : static_cast<unsigned int>(TAV_MSG_NO_MEMORY);

  Sink sink(out);
  switch (route->kind) {
    case Kind::kUtf8: copyUtf8(sink, bytes, size); break;
    case Kind::kAsciiOnly: copyAscii(sink, bytes, size); break;
    case Kind::kIconv:
      convertWithIconv(sink, route->descriptor, text, size);
      break;
  }
  return sink.finish();
}
