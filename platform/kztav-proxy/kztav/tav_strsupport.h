// What the string family consults by default: the comparator and hasher
// objects, the local code page and the code-page-to-UTF-8 converter.
#ifndef KZTAV_TAV_STRSUPPORT_H
#define KZTAV_TAV_STRSUPPORT_H

#include <quorvel/tav_string_interfaces.h>

// Byte-exact comparison of n characters, as strncmp.
class TavDefaultComparator : public TavStringComparatorT<char> {
 public:
  int compare(const char* a, const char* b, int n) override;
};

// 32-bit hash of `length` characters; equal texts hash equally.
class TavDefaultHasher : public TavStringHasherT<char> {
 public:
  unsigned int hash(const char* text, int length) override;
};

extern TavDefaultComparator tav_strcmp;
extern TavDefaultHasher tav_string_hasher;

// The code page of the process's LC_CTYPE locale as the environment sets it
// (the plain C/POSIX locale counts as UTF-8). Computed once per process.
int tavsvc_get_local_code_page();

// True when the converter takes text of `code_page` as UTF-8: it then only
// validates it (each invalid byte becomes U+FFFD), which the XML line does
// as well, so a caller may hand such text to the line unconverted.
bool tavCodePageIsUtf8(int code_page);

// Appends the UTF-8 form of local-code-page text to a string. Bytes that are
// invalid in the source code page become U+FFFD, one each. The conversion
// descriptor is opened once per process and per code page, not per converter
// object, so creating a converter for every name costs nothing. UTF-8 text
// (and a number that names no registered code page) is validated and copied
// without iconv. When iconv does not know the code page, ASCII is copied and
// every byte from 0x80 up becomes U+FFFD. Descriptors are shared: one thread
// at a time.
class TavCPToUTF8Converter : public TavStringConverterT<char> {
 public:
  explicit TavCPToUTF8Converter(int code_page) : code_page_(code_page) {}
  // Returns 0, or a message code when the conversion could not be done
  // (the destination then holds what was appended so far).
  unsigned int convert(TavStringT<char>& out, const char* text,
                       int length) override;

 private:
  int code_page_;
};

#endif  // KZTAV_TAV_STRSUPPORT_H
