// The object-file reader over any content, with the NameTrans walk and the
// variables of the parameters behind it, as a listing would chain them:
// every directive and problem it hands out must be whole, and the walk must
// keep its rules (nothing reached after the document-root line that ends
// it, which only an unconditional document-root line does; an absolute
// document root).
#include <string.h>

#include <string>

#include <fuzzer/FuzzedDataProvider.h>
#include <kzsvc/tav_messages.h>

#include "fuzz_support.h"
#include "name_trans_walk.h"
#include "obj_conf_syntax.h"
#include "tav_variables.h"

// Cuts the input into a default object name, a syntax flag and the file's text, then pulls events
// from the reader until its end. Each directive has its place and parameters checked first.
// NameTrans lines of the default object then go on: their parameters are expanded through two
// nested variable scopes and the directory is offered to the walk. The walk carries its state from
// line to line, so directives must be offered in the order the reader gives them.
FUZZ_QUIET_LOG_AT_START()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  FuzzedDataProvider input(data, size);
  const std::string url = input.ConsumeRandomLengthString(64);
  const std::string defaultObject = input.ConsumeRandomLengthString(16);
  const bool version7 = input.ConsumeBool();
  file.write(input.ConsumeRemainingBytesAsString());

  TavVariableScope server;
  FUZZ_CHECK(server.define("docroot", "/srv/$id") == 0, "memory");
  // The value names itself, yet expanding text that uses it must still return 0 in the checks
  // below.
  FUZZ_CHECK(server.define("loop", "$loop") == 0, "memory");
  // The inner scope keeps to the outer one by address, so server is declared first and destroyed
  // last. The id that docroot's value names is defined only here.
  TavVariableScope predefined(&server);
  FUZZ_CHECK(predefined.define("id", "shop") == 0, "memory");

  TavObjConfReader reader(defaultObject.c_str());
  if (!reader.open(file.path())) return 0;
  TavNameTransWalk walk("/inst/config");
  TavLCPString from;
  TavLCPString directory;
  TavVarFinding finding;
  const TavVarSyntax syntax =
      version7 ? TavVarSyntax::kIplanet7 : TavVarSyntax::kIplanet6;
  TavObjConfReader::Event event;
  while ((event = reader.next()) != TavObjConfReader::kEnd) {
    if (event == TavObjConfReader::kProblem) {
      FUZZ_CHECK(reader.problem().detail != nullptr, "problem without detail");
      FUZZ_CHECK(reader.problem().line >= 0, "problem line");
      continue;
    }
    const TavObjDirective& d = reader.directive();
    FUZZ_CHECK(d.line > 0 && d.object > 0, "directive place");
    size_t cursor = 0;
    size_t count = 0;
    TavObjParam param;
    while (d.nextParam(&cursor, &param)) {
      FUZZ_CHECK(param.name[0] != 0, "empty parameter name");
      ++count;
    }
    FUZZ_CHECK(count == d.paramCount, "parameter count");
    FUZZ_CHECK(d.param("fn") != nullptr, "directive without fn");
    if (!d.inDefaultObject || d.kind != TavObjDirectiveKind::kNameTrans)
      continue;
    const TavNameTransFn fn = tav_name_trans_fn(d);
    // The strlen calls below need a string, so a directive classed as pfx2dir must carry both from
    // and dir, and a document-root one must carry root. Other functions get empty text.
    const char* rawFrom = fn == TavNameTransFn::kPfx2dir ? d.param("from") : "";
    const char* rawDir = fn == TavNameTransFn::kPfx2dir        ? d.param("dir")
                         : fn == TavNameTransFn::kDocumentRoot ? d.param("root")
                                                               : "";
    FUZZ_CHECK(predefined.expand(syntax, rawFrom, strlen(rawFrom), &from,
                                 &finding) == 0,
               "memory");
    FUZZ_CHECK(predefined.expand(syntax, rawDir, strlen(rawDir), &directory,
                                 &finding) == 0,
               "memory");
    const bool ended = walk.ended();
    TavNameTransStep step;
    FUZZ_CHECK(walk.offer({fn, directory.getData(), d.conditions != 0, d.line},
                          &step) == 0,
               "memory");
    FUZZ_CHECK(step.reachable == !ended, "reachable after the root");
    FUZZ_CHECK(!step.endsWalk || (!ended && d.conditions == 0 &&
                                  fn == TavNameTransFn::kDocumentRoot),
               "ended by a line that cannot end it");
    if (step.endsWalk) {
      FUZZ_CHECK(walk.documentRoot().getLen() > 0 &&
                     walk.documentRoot().getData()[0] == '/',
                 "a document root that is not absolute");
    }
  }
  // Checked after the loop, because kEnd alone does not tell a finished file from one cut short by
  // lack of memory.
  FUZZ_CHECK(reader.status() == 0 || reader.status() == TAV_MSG_NO_MEMORY,
             "status " + std::to_string(reader.status()));
  return 0;
}
