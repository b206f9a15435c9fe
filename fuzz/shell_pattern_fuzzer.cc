// Shell expressions against names. Where an expression uses only "*" and
// "?", the host matcher written apart from it must agree; an exact text
// matches only itself without letter case; a host's answer is exact for
// the same text and a pattern answer only for a valid expression that
// matches; nothing may take long (the fuzzer's timeout stands for the
// bound on time).
#include <strings.h>

#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "tav_host_match.h"
#include "tav_shell_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  std::string name = input.ConsumeRandomLengthString(256);
  const std::string pattern = input.ConsumeRemainingBytesAsString();
  name.resize(strlen(name.c_str()));  // the host matcher reads C strings

  const TavShellPatternKind kind =
      tav_shell_pattern_kind(pattern.data(), pattern.size());
  const bool matches = tav_shell_pattern_matches(pattern.data(), pattern.size(),
                                                 name.data(), name.size());
  const bool sameText =
      pattern.size() == name.size() &&
      strncasecmp(pattern.data(), name.data(), name.size()) == 0 &&
      pattern.find('\0') == std::string::npos;
  const TavHostAnswer answer = tav_host_answers(pattern.data(), pattern.size(),
                                                name.data(), name.size());
  FUZZ_CHECK((answer == TavHostAnswer::kExact) == sameText, "exact answer");
  if (!sameText) {
    FUZZ_CHECK((answer == TavHostAnswer::kPattern) ==
                   (kind == TavShellPatternKind::kPattern && matches),
               "pattern answer");
  }
  if (kind == TavShellPatternKind::kInvalid) {
    FUZZ_CHECK(!matches, "an invalid expression matched");
    return 0;
  }
  if (kind == TavShellPatternKind::kExact) {
    FUZZ_CHECK(matches == sameText, "exact text");
    return 0;
  }
  if (pattern.find_first_of(std::string("[($^~\\|\0", 8)) ==
      std::string::npos) {
    FUZZ_CHECK(matches == tav_host_matches(pattern.data(), pattern.size(),
                                           name.c_str(),
                                           TavHostCase::kIgnoreAsciiCase),
               "disagrees with the host matcher on \"" + pattern + "\"");
  }
  return 0;
}
