// Placeholder until the converter lands: copies the bytes unchanged.
#include <kztav/tav_strsupport.h>
#include <quorvel/tav_string.h>

int tavsvc_get_local_code_page() { return 1; }

unsigned int TavCPToUTF8Converter::convert(TavStringT<char>& out,
                                           const char* text, int length) {
  (void)code_page_;
  out.append(text, length);
  return 0;
}
