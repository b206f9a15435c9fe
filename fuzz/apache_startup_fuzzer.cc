// The start-up pieces of an Apache configuration on hostile lines: the
// condition stack, the module set, mod_macro's definitions and expansions
// and Debian's envvars, driven as the configuration reader drives them.
// Checks their bounds: no expansion deeper than kMaxDepth, no expanded
// line longer than kMaxLine, every open section ended with its file.
#include <string.h>

#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>
#include <kzsvc/tav_messages.h>

#include "apache_conditions.h"
#include "apache_envvars.h"
#include "apache_macro.h"
#include "fuzz_support.h"

namespace {

struct Reader {
  TavConditionStack conditions;
  TavModuleSet modules{TavApacheBuild::kDebian};
  TavMacros macros;
  TavEnvironment environment;
  std::vector<std::string> defined;
  size_t lines = 0;

  TavConditionContext context() {
    return {[](void* c, const char* name, size_t length) {
              for (const std::string& d : static_cast<Reader*>(c)->defined)
                if (d.size() == length && memcmp(d.data(), name, length) == 0)
                  return true;
              return false;
            },
            [](void* c, const char* name, size_t length) {
              return static_cast<Reader*>(c)->modules.isLoaded(name, length);
            },
            [](void*, const char*, size_t length) { return length % 2 == 0; },
            this};
  }

  void check(uint32_t rc) {
    FUZZ_CHECK(rc == 0 || rc == TAV_MSG_LINE_IGNORED,
               "only a line can be refused, for want of nothing");
  }

  void take(const char* line, size_t length, long number, int tag) {
    ++lines;
    bool taken = false;
    check(environment.takeLine(line, length, &taken));
    if (macros.defining()) {
      bool ended = false;
      check(macros.add(line, length, &ended));
      return;
    }
    const size_t indent = strspn(line, " \t");
    if (conditions.skipping()) {
      conditions.skip(line[indent] == '<' ? tav_condition_line(line, length)
                                          : TavConditionLine());
      return;
    }
    const TavConditionLine c = tav_condition_line(line, length);
    if (c.type != TavConditionLine::kNone) {
      check(conditions.take(c, context(), 0, number));
      return;
    }
    const TavMacroLine m = tav_macro_line(line, length);
    switch (m.type) {
      case TavMacroLine::kDefine: check(macros.define(m, 0, number)); return;
      case TavMacroLine::kUse:
        check(macros.use(m.args, 0, number, tag));
        return;
      case TavMacroLine::kUndefine: check(macros.undefine(m.args)); return;
      case TavMacroLine::kEnd:
      case TavMacroLine::kNone: break;
    }
    if (strncmp(line + indent, "LoadModule ", 11) == 0) {
      check(modules.load(line + indent + 11, length - indent - 11));
    } else if (strncmp(line + indent, "Define ", 7) == 0) {
      defined.emplace_back(line + indent + 7, length - indent - 7);
    }
  }

  // The expansions opened at `tag`, as the reader drains them.
  // Stops after 200,000 lines in all: a few macros that each use the next
  // twice make more lines than any run reads.
  void drain(int tag) {
    while (macros.expanding() && macros.tag() == tag && lines < 200000) {
      size_t length = 0;
      char* line = macros.next(&length);
      if (line == nullptr) {
        check(macros.endOfFile());
        continue;
      }
      FUZZ_CHECK(length <= TavMacros::kMaxLine && strlen(line) == length,
                 "an expanded line within the server's bound");
      const TavMacros::Origin o = macros.origin();
      take(line, length, o.usedLine, tag);
    }
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quietLog();
  FuzzedDataProvider input(data, size);
  Reader reader;
  const TavConditionStack::FileMark mark = reader.conditions.beginFile();
  std::string text = input.ConsumeRemainingBytesAsString();
  long number = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    line.resize(strlen(line.c_str()));  // lines hold no NUL
    reader.take(line.c_str(), line.size(), ++number, 0);
    reader.drain(0);
    start = end + 1;
  }
  // Whatever the file left open ends with it.
  reader.conditions.endFile(mark, nullptr);
  FUZZ_CHECK(reader.conditions.depth() == 0, "sections end with their file");
  reader.macros.endOfFile();
  FUZZ_CHECK(!reader.macros.defining(), "a block ends with its file");
  return 0;
}
