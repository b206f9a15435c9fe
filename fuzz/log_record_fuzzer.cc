// Log records and standard-error messages for any message code, arguments,
// argument types, program name, source file and line: each must be one
// whole line of printable text, however long or strange its parts. Also the
// routing parser on any text that does not name a file (a FILE route from
// fuzz input could write anywhere) and the catalogue text of any code into
// a buffer of the callers' size.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <kzsvc/kz_svc.h>

#include "fuzz_support.h"
#include "kz_catalogue.h"
#include "kz_svc_testing.h"

namespace {

struct Arguments {
  std::vector<std::string> texts;
  std::vector<int> numbers;
};

// Calls kz_svc_printf_withfile with the arguments `types` names (at most
// kMostArguments, as every catalogue entry has), each taken from `args`.
constexpr int kMostArguments = 4;
template <int kDepth = 0, typename... A>
void logWith(const char* types, const char* file, int line, uint32_t code,
             const Arguments& args, A... taken) {
  const int index = static_cast<int>(sizeof...(A));
  if constexpr (kDepth < kMostArguments) {
    if (types[2 * index] != 0) {
      switch (types[2 * index + 1]) {
        case 's':
          logWith<kDepth + 1>(types, file, line, code, args, taken...,
                              args.texts[index].c_str());
          return;
        case 'd':
          logWith<kDepth + 1>(types, file, line, code, args, taken...,
                              args.numbers[index]);
          return;
        default:
          logWith<kDepth + 1>(types, file, line, code, args, taken...,
                              static_cast<unsigned>(args.numbers[index]));
          return;
      }
    }
  }
  kz_svc_printf_withfile(kz_tav_config_svc_handle, file, line, types, 3, 0x20,
                         code, taken...);
}

// One line of printable UTF-8: no control byte, no C1 control (U+0080 to
// U+009F), no byte outside a valid sequence.
void checkOneLine(const std::string& text, const char* what) {
  FUZZ_CHECK(!text.empty() && text.back() == '\n',
             std::string(what) + " does not end its line");
  FUZZ_CHECK(text.size() <= 8192, std::string(what) + " longer than 8 KiB");
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    FUZZ_CHECK(c >= 0x20 && c != 0x7f,
               std::string(what) + " holds control byte " + std::to_string(c));
    const unsigned char next = static_cast<unsigned char>(text[i + 1]);
    FUZZ_CHECK(!(c == 0xc2 && next >= 0x80 && next < 0xa0),
               std::string(what) + " holds a C1 control");
  }
  FUZZ_CHECK(isValidUtf8(text), std::string(what) + " is not UTF-8");
}

std::string readAll(const char* path) {
  std::string text;
  FILE* f = fopen(path, "rb");
  if (f == nullptr) return text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  fclose(f);
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile log;
  FuzzedDataProvider input(data, size);
  int count = 0;
  const KzMessage* catalogue = kz_catalogue_entries(&count);
  const bool known = input.ConsumeBool();
  const uint32_t code =
      known ? catalogue[input.ConsumeIntegralInRange<int>(0, count - 1)].code
            : input.ConsumeIntegral<uint32_t>();
  const bool ownTypes = input.ConsumeBool();
  std::string types = input.ConsumeRandomLengthString(12);
  const KzMessage* message = kz_catalogue_entry(code);
  if (!ownTypes) types = message != nullptr ? message->types : "";
  const std::string program = input.ConsumeRandomLengthString(300);
  const std::string file = input.ConsumeRandomLengthString(300);
  const int line = input.ConsumeIntegral<int>();
  Arguments args;
  for (int i = 0; i < kMostArguments; ++i) {
    args.texts.push_back(input.ConsumeRandomLengthString(4000));
    args.numbers.push_back(input.ConsumeIntegral<int>());
  }
  const std::string routing = input.ConsumeRemainingBytesAsString();

  kz_svc_reset_log_for_tests();
  kz_svc_set_program_name(program.c_str());
  log.write("", 0);
  uint32_t status = 1;
  kz_svc_routing((std::string("FATAL:FILE:") + log.path()).c_str(), &status);
  FUZZ_CHECK(status == 0, "routing to the memory file");
  for (const char* goesTo :
       {"ERROR:GOESTO:FATAL", "WARNING:GOESTO:FATAL", "NOTICE:GOESTO:FATAL",
        "NOTICE_VERBOSE:GOESTO:FATAL"})
    kz_svc_routing(goesTo, &status);

  // Arguments are passed only as the catalogue expects them: reading others
  // would be the caller's fault, not the library's.
  const bool agree =
      message != nullptr && kz_types_agree(*message, types.c_str());
  if (agree) {
    logWith(types.c_str(), file.c_str(), line, code, args);
  } else {
    kz_svc_printf_withfile(kz_tav_svc_handle, file.c_str(), line, types.c_str(),
                           0, 0x20, code);
  }
  checkOneLine(readAll(log.path()), "log record");

  char* stream = nullptr;
  size_t streamSize = 0;
  FILE* out = open_memstream(&stream, &streamSize);
  if (message != nullptr && strcmp(message->types, "%s%s") == 0) {
    kz_fprintf(out, code, args.texts[0].c_str(), args.texts[1].c_str());
  } else if (message != nullptr && message->types[0] == 0) {
    kz_fprintf(out, code);
  }
  fclose(out);
  if (streamSize > 0) checkOneLine(std::string(stream, streamSize), "message");
  free(stream);

  char text[KZ_ERROR_TEXT_MAX + 16];
  memset(text, 'Z', sizeof text);
  kz_error_inq_text(code, text, nullptr);
  FUZZ_CHECK(memchr(text, 0, KZ_ERROR_TEXT_MAX) != nullptr, "text not ended");
  FUZZ_CHECK(text[KZ_ERROR_TEXT_MAX] == 'Z', "text past the buffer");

  if (routing.find("FILE") == std::string::npos)
    kz_svc_routing(routing.c_str(), &status);
  kz_svc_reset_log_for_tests();
  return 0;
}
