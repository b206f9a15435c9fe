// The XML line of a listing entry for any name, kind and mode, both as
// generated and as written into a caller's buffer: the line must be
// well-formed XML of the one shape, fit the room asked for, and the name
// must read back as the input with every invalid byte, and every character
// XML does not allow, turned into U+FFFD.
#include <stdlib.h>
#include <string.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <kztav/tav_xml.h>

#include "fuzz_support.h"

namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// The name as the line must show it, worked out apart from the generator.
std::string expectedName(const std::string& name) {
  std::string out;
  for (size_t i = 0; i < name.size();) {
    size_t n = 1;
    const unsigned char lead = static_cast<unsigned char>(name[i]);
    if (lead >= 0x80) {
      n = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      if (i + n > name.size() || !isValidUtf8(name.substr(i, n))) n = 0;
    }
    if (n == 0) {  // a byte of no valid sequence
      out += kReplacement;
      ++i;
      continue;
    }
    const std::string character = name.substr(i, n);
    const bool allowed =
        (lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r') &&
        character != "\xEF\xBF\xBE" && character != "\xEF\xBF\xBF";
    out += allowed ? character : kReplacement;
    i += n;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int kind = input.ConsumeIntegralInRange<int>(-1, 4);
  const int mode = input.ConsumeIntegralInRange<int>(0, 2);
  const std::string bytes = input.ConsumeRemainingBytesAsString();
  static const char* const kTypes[] = {"directory", "", "executable", "file"};
  const bool known = kind == 0 || kind == 2 || kind == 3;

  // Into a buffer of exactly the room asked for: the line must fit it, and
  // a NUL byte inside the name is one more character XML does not allow.
  const size_t room = tav_ls_cmd_xml_room(bytes.size());
  FUZZ_CHECK(room > 0, "no room for a name of this length");
  std::string buffer(room + 16, 'Z');
  const size_t n =
      tav_ls_cmd_write_xml(&buffer[0], bytes.data(), bytes.size(), kind);
  FUZZ_CHECK((n != 0) == known, "a line exactly for a known kind");
  FUZZ_CHECK(n < room, "the line and its newline do not fit the room");
  FUZZ_CHECK(buffer.compare(room, 16, std::string(16, 'Z')) == 0,
             "written past the room");
  if (known) {
    std::string decoded, type, why;
    FUZZ_CHECK(parseEntryLine(buffer.substr(0, n), &decoded, &type, &why), why);
    FUZZ_CHECK(type == kTypes[kind], "type " + type);
    FUZZ_CHECK(decoded == expectedName(bytes), "name does not read back");
  }

  std::string name = bytes.c_str();  // the generator takes a C string

  char* xml = tav_ls_cmd_generate_xml(name.c_str(), kind, mode);
  const bool valid = mode == TAV_XML_ENTRY_LINE && known;
  FUZZ_CHECK((xml != nullptr) == valid, "a line exactly for valid arguments");
  if (xml == nullptr) return 0;
  std::string decoded, type, why;
  FUZZ_CHECK(parseEntryLine(xml, &decoded, &type, &why), why);
  FUZZ_CHECK(type == kTypes[kind], "type " + type);
  FUZZ_CHECK(decoded == expectedName(name), "name does not read back");
  free(xml);
  return 0;
}
