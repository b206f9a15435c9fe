#include "name_trans_walk.h"

#include <string.h>

#include <kzsvc/tav_messages.h>

#include "tav_path_check.h"

TavNameTransFn tav_name_trans_fn(const TavObjDirective& directive) {
  const char* fn = directive.param("fn");
  if (fn == nullptr) return TavNameTransFn::kOther;
  if (strcmp(fn, "pfx2dir") == 0) {
    return directive.param("from") != nullptr &&
                   directive.param("dir") != nullptr
               ? TavNameTransFn::kPfx2dir
               : TavNameTransFn::kIncomplete;
  }
  if (strcmp(fn, "document-root") == 0) {
    return directive.param("root") != nullptr ? TavNameTransFn::kDocumentRoot
                                              : TavNameTransFn::kIncomplete;
  }
  return TavNameTransFn::kOther;
}

TavNameTransWalk::TavNameTransWalk(const char* configDir)
    : configDir_(configDir) {}

uint32_t tav_name_trans_directory(const char* configDir, TavNameTransFn fn,
                                  const char* directory, TavLCPString* out) {
  if (fn == TavNameTransFn::kDocumentRoot)
    return tav_clean_path(configDir, directory, out);
  out->reset();
  if (directory[0] != '/') {
    if (!out->set(configDir) || !out->append("/")) return TAV_MSG_NO_MEMORY;
  }
  return out->append(directory) ? 0u : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}

uint32_t TavNameTransWalk::offer(const TavNameTransLine& line,
                                 TavNameTransStep* step) {
  step->reachable = !ended();
  step->endsWalk = false;
  resolved_.reset();
  if (line.fn != TavNameTransFn::kPfx2dir &&
      line.fn != TavNameTransFn::kDocumentRoot)
    return 0;
  const uint32_t rc =
      tav_name_trans_directory(configDir_, line.fn, line.directory, &resolved_);
  if (rc != 0) return rc;
  // Other requests go on past a conditional document root.
  if (ended() || line.fn != TavNameTransFn::kDocumentRoot || line.conditional)
    return 0;
  if (!root_.set(resolved_)) return TAV_MSG_NO_MEMORY;
  endedAt_ = line.line;
  step->endsWalk = true;
  return 0;
}
