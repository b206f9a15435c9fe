// Definitions and expansions in each syntax from the input: whatever they
// hold, the expanded text stays within its bound (or is the text as
// written), a text without any reference is left as it is, and the
// fuzzer's timeout stands for the bound on work.
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_support.h"
#include "tav_variables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  TavVariableScope outer;
  TavVariableScope inner(&outer);
  const int count = input.ConsumeIntegralInRange(0, 40);
  for (int i = 0; i < count; ++i) {
    const std::string name = input.ConsumeRandomLengthString(8);
    const std::string value = input.ConsumeRandomLengthString(64);
    TavVariableScope& scope = input.ConsumeBool() ? inner : outer;
    if (input.ConsumeIntegralInRange(0, 7) == 0) {
      scope.undefine(name.data(), name.size());
      continue;
    }
    FUZZ_CHECK(
        scope.define(name.data(), name.size(), value.data(), value.size()) == 0,
        "memory");
  }
  const TavVarSyntax syntax =
      static_cast<TavVarSyntax>(input.ConsumeIntegralInRange(0, 2));
  TavLCPString out;
  TavVarFinding finding;
  while (input.remaining_bytes() > 0) {
    const std::string text = input.ConsumeRandomLengthString(256);
    FUZZ_CHECK(
        inner.expand(syntax, text.data(), text.size(), &out, &finding) == 0,
        "memory");
    const std::string got(out.getData(), static_cast<size_t>(out.getLen()));
    FUZZ_CHECK(got.size() <= kTavVarMaxExpanded || got == text,
               "expanded past the bound");
    if (text.find('$') == std::string::npos)
      FUZZ_CHECK(got == text && finding.problem == TavVarProblem::kNone,
                 "text without references changed");
  }
  return 0;
}
