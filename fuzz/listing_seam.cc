// Stands in for the listing functions (tav_listing.cc) in fuzz targets that
// run configuration readers end to end: a mapping read from fuzz input may
// name any directory on the machine, and walking it is the file system's
// business, not the reader's. Virtual directory lines are still made and
// checked as XML. Linked as an object of the target, so the library's own
// listing is never pulled in.
#include <stdlib.h>

#include <string>

#include <kztav/kztav_proxy.h>
#include <quorvel/tav_string.h>

#include "fuzz_support.h"
#include "tav_listing.h"

namespace {

uint32_t visit(const char* path) {
  FUZZ_CHECK(path != nullptr, "a listing of no path");
  return 0;
}

}  // namespace

uint32_t tav_display(const char* path, bool, TavEntryReader, int*) {
  return visit(path);
}
uint32_t tav_apache_display_file(const char* path, const char*) {
  return visit(path);
}
uint32_t tav_display_file(const char* path, const char*) { return visit(path); }
uint32_t tav_apache_display_directory(const char* path) { return visit(path); }
uint32_t tav_display_directory(const char* path) { return visit(path); }

void tav_print_virtual_directory(const char* name) {
  FUZZ_CHECK(name != nullptr, "a virtual directory without a name");
  TavLCPStringRef view(name);
  TavString utf8(view);
  char* xml = tav_ls_cmd_generate_xml(utf8.getData(), TAV_ENTRY_DIRECTORY,
                                      TAV_XML_ENTRY_LINE);
  FUZZ_CHECK(xml != nullptr, "no line for a virtual directory");
  std::string decoded, type, why;
  FUZZ_CHECK(parseEntryLine(xml, &decoded, &type, &why), why + ": " + xml);
  FUZZ_CHECK(type == "directory", "a virtual directory of another type");
  free(xml);
}
