#include "object_file.h"

#include <stdio.h>
#include <string.h>

#include <kzsvc/tav_messages.h>

#include "obj_conf_syntax.h"
#include "tav_report.h"

namespace {

// Warnings about lines, per reading of a file: a file of binary junk says
// no more than ten times that it cannot be read as the server reads it.
constexpr int kLineWarnings = 10;

// How much of a parameter a warning shows.
constexpr size_t kShownParameter = 200;

const char kMoreIgnored[] =
    " (further such lines of the file are ignored without a warning)";

// The result of an object file that cannot be opened or read whole: its
// mappings are unknown, and listing the unmapped path then would show the
// wrong directory. The record names the file and why (none when memory ran
// out holding a line, which says nothing about the file).
uint32_t unreadable(const TavObjectFile& file, const TavLineReader& reader) {
  if (reader.fileFailed()) {
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_OBJFILE_OPEN,
               file.serverName, file.path, reader.failure());
  }
  return reader.status();
}

int lineOf(long line) {
  return line < 0x7fffffff ? static_cast<int>(line) : 0x7fffffff;
}

// One reading of an object file.
class Walker {
 public:
  Walker(const TavObjectFile& file, unsigned records, const char* configDir)
      : file_(file),
        records_(records),
        reader_(file.defaultObject != nullptr ? file.defaultObject : "default"),
        walk_(configDir),
        configDir_(configDir),
        scope_(file.variables != nullptr ? *file.variables : none_) {}

  uint32_t run(const TavNameTransVisitor& visitor) {
    if (!reader_.open(file_.path)) return unreadable(file_, reader_.lines());
    uint32_t rc = 0;
    bool stop = false;
    while (rc == 0 && !stop) {
      TavObjConfReader::Event event;
      if ((records_ & kTavRefusedLines) != 0) {
        event = reader_.next();
      } else {
        // The line reader's own warnings (a NUL byte) too.
        TavRecordsMuted muted;
        event = reader_.next();
      }
      if (event == TavObjConfReader::kEnd) break;
      if (event == TavObjConfReader::kProblem) {
        tellRefused();
        continue;
      }
      rc = directive(visitor, &stop);
    }
    if (rc == 0 && !stop && reader_.status() != 0)
      rc = unreadable(file_, reader_.lines());
    return rc;
  }

 private:
  uint32_t directive(const TavNameTransVisitor& visitor, bool* stop) {
    const TavObjDirective& d = reader_.directive();
    if (d.kind != TavObjDirectiveKind::kNameTrans) return 0;
    const TavNameTransParams params = tav_name_trans_params(d);
    const TavNameTransFn fn = tav_name_trans_fn(params);
    if (fn == TavNameTransFn::kOther) return 0;
    if (fn == TavNameTransFn::kIncomplete) {
      const bool pfx2dir = strcmp(params.fn, "pfx2dir") == 0;
      tellRefused(d.line, pfx2dir ? "pfx2dir needs from and dir (the server "
                                    "fails every request that reaches it)"
                                  : "document-root needs root (the server "
                                    "fails every request that reaches it)");
      return 0;
    }
    const bool root = fn == TavNameTransFn::kDocumentRoot;
    TavNameTransMapping line;
    line.fn = fn;
    line.writtenPrefix = root ? nullptr : params.from;
    line.writtenDirectory = root ? params.root : params.dir;
    line.origin = {file_.path, static_cast<unsigned>(lineOf(d.line))};
    line.inDefaultObject = d.inDefaultObject;
    line.conditional = d.conditions != 0;
    uint32_t rc = expand("from", line.writtenPrefix, d.line, &prefix_);
    if (rc == 0) {
      rc = expand(root ? "root" : "dir", line.writtenDirectory, d.line,
                  &directory_);
    }
    if (rc != 0) return rc;
    line.prefix = &prefix_;
    if (d.inDefaultObject) {
      TavNameTransStep step;
      const long endedBefore = walk_.endedAt();
      rc = walk_.offer({fn, directory_.getData(), line.conditional, d.line},
                       &step);
      line.directory = &walk_.resolved();
      line.reachable = step.reachable;
      line.endsWalk = step.endsWalk;
      line.endedAt = step.endsWalk ? d.line : endedBefore;
    } else {
      rc = tav_name_trans_directory(configDir_, fn, directory_.getData(),
                                    &resolved_);
      line.directory = &resolved_;
      line.reachable = false;
      line.endsWalk = false;
      line.endedAt = 0;
    }
    if (rc != 0) return rc;
    return visitor.visit(visitor.context, line, stop);
  }

  // `written` with the virtual server's variables into `out`; as written
  // when they cannot be expanded, which is told.
  uint32_t expand(const char* name, const char* written, long line,
                  TavLCPString* out) {
    if (written == nullptr) {
      out->reset();
      return 0;
    }
    const uint32_t rc =
        scope_.expand(file_.syntax, written, strlen(written), out, &finding_);
    if (rc != 0) return rc;
    if (finding_.problem == TavVarProblem::kNone ||
        finding_.problem == TavVarProblem::kRequestTime ||
        (records_ & kTavVariables) == 0 || variableWarnings_ >= kLineWarnings)
      return 0;
    ++variableWarnings_;
    // A parameter of megabytes is shown by its start.
    char shown[kShownParameter + 1];
    const size_t length = strlen(written);
    snprintf(shown, sizeof shown, "%.*s%s",
             static_cast<int>(length <= kShownParameter ? length
                                                        : kShownParameter - 3),
             written, length <= kShownParameter ? "" : "...");
    TAV_LOG(TavMessageGroup::kConfiguration, TAV_MSG_OBJ_VARIABLE, file_.path,
            lineOf(line), name, static_cast<const char*>(shown),
            tav_var_problem_text(finding_.problem), finding_.name.getData());
    return 0;
  }

  void tellRefused() {
    const TavObjProblem& p = reader_.problem();
    char reason[320];
    // The word or tag concerned, but for a quote left open (the quote).
    const bool detail =
        p.detail[0] != 0 && p.kind != TavObjProblemKind::kOpenQuote;
    snprintf(reason, sizeof reason, detail ? "%s \"%.200s\"%s" : "%s%.0s%s",
             tav_obj_problem_text(p.kind), p.detail,
             " (the server would not start with this file)");
    tellRefused(p.line, reason);
  }

  void tellRefused(long line, const char* reason) {
    if ((records_ & kTavRefusedLines) == 0 || refusedWarnings_ >= kLineWarnings)
      return;
    ++refusedWarnings_;
    char text[400];
    snprintf(text, sizeof text, "%s%s", reason,
             refusedWarnings_ == kLineWarnings ? kMoreIgnored : "");
    TAV_LOG(TavMessageGroup::kConfiguration, TAV_MSG_LINE_IGNORED, file_.path,
            lineOf(line), static_cast<const char*>(text));
  }

  const TavObjectFile& file_;
  unsigned records_;
  TavObjConfReader reader_;
  TavNameTransWalk walk_;
  const char* configDir_;
  TavVariableScope none_;
  const TavVariableScope& scope_;
  TavLCPString prefix_;
  TavLCPString directory_;
  TavLCPString resolved_;
  TavVarFinding finding_;
  int refusedWarnings_ = 0;
  int variableWarnings_ = 0;
};

// The directory that holds `path`, for a file read without its instance's
// config directory.
uint32_t directoryOf(const char* path, TavLCPString* out) {
  const char* slash = strrchr(path, '/');
  const bool ok = slash == nullptr ? out->set(".")
                  : slash == path
                      ? out->set("/")
                      : out->set(path, static_cast<int>(slash - path));
  return ok ? 0u : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}

struct RootFinder {
  bool tells;
  TavLCPString* root;
  long* line;
  TavLCPString* written;
};

uint32_t findRoot(void* context, const TavNameTransMapping& line, bool* stop) {
  RootFinder* finder = static_cast<RootFinder*>(context);
  if (!line.endsWalk) return 0;
  if (!finder->root->set(*line.directory) ||
      (finder->written != nullptr &&
       !finder->written->set(line.writtenDirectory)))
    return TAV_MSG_NO_MEMORY;
  *finder->line = line.origin.line;
  // Read on only to tell what the rest of the file holds.
  *stop = !finder->tells;
  return 0;
}

// The reachable pfx2dir lines of the default object, as a listing's
// mappings.
struct MappingWalk {
  const TavMappingVisitor* visitor;
};

uint32_t offerMapping(void* context, const TavNameTransMapping& line,
                      bool* stop) {
  const MappingWalk* walk = static_cast<const MappingWalk*>(context);
  if (line.endsWalk) {
    // Everything after it is out of every request's reach.
    *stop = true;
    return 0;
  }
  if (!line.reachable || line.fn != TavNameTransFn::kPfx2dir) return 0;
  const TavPrefixMapping mapping = {line.prefix, line.directory, line.origin};
  return walk->visitor->visit(walk->visitor->context, mapping, stop);
}

uint32_t walkMappings(void* state, const TavMappingVisitor& visitor) {
  const TavObjectFile& file = *static_cast<const TavObjectFile*>(state);
  MappingWalk walk = {&visitor};
  return tav_walk_object_file(file, {offerMapping, &walk}, kTavQuiet);
}

}  // namespace

uint32_t tav_walk_object_file(const TavObjectFile& file,
                              const TavNameTransVisitor& visitor,
                              unsigned records) {
  TavLCPString ownDirectory;
  const char* configDir = file.configDir;
  if (configDir == nullptr) {
    const uint32_t rc = directoryOf(file.path, &ownDirectory);
    if (rc != 0) return rc;
    configDir = ownDirectory.getData();
  }
  Walker walker(file, records, configDir);
  return walker.run(visitor);
}

uint32_t tav_object_file_root(const TavObjectFile& file, unsigned records,
                              TavLCPString* root, long* line,
                              TavLCPString* written) {
  root->reset();
  *line = 0;
  RootFinder finder = {(records & kTavRefusedLines) != 0, root, line, written};
  return tav_walk_object_file(file, {findRoot, &finder}, records);
}

TavMappingSource tav_object_file_mappings(const TavObjectFile* file) {
  return {walkMappings, const_cast<TavObjectFile*>(file)};
}

TavWebSpace tav_object_file_web_space(const char* documentRoot,
                                      const TavObjectFile* objectFile) {
  TavWebSpace space = {
      documentRoot, TavRootSlash::kStartsUrlPath, TavPrefixMatch::kFirst,
      objectFile != nullptr ? tav_object_file_mappings(objectFile)
                            : TavMappingSource{nullptr, nullptr}};
  space.prefixSlash = TavPrefixSlash::kNoExtraSlash;
  return space;
}
