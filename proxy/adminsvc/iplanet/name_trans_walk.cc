/*
 * Interprets the NameTrans lines of an object file and follows them in order to the one that
 * settles the document root. A directive's parameters are picked out and classified, then offer()
 * resolves the line's directory and reports whether the line is reached and whether it ends the
 * walk. Lines must be offered in file order, since the walk object keeps the root and the line
 * that ended it.
 */
#include "name_trans_walk.h"

#include <string.h>

#include <kzsvc/tav_messages.h>

#include "tav_path_check.h"

TavNameTransParams tav_name_trans_params(const TavObjDirective& directive) {
  TavNameTransParams found = {nullptr, nullptr, nullptr, nullptr};
  size_t cursor = 0;
  TavObjParam param;
  while (directive.nextParam(&cursor, &param)) {
    const char* const* slot = nullptr;
    switch (param.name[0]) {
      case 'f':
        if (strcmp(param.name, "fn") == 0) slot = &found.fn;
        else if (strcmp(param.name, "from") == 0) slot = &found.from;
        break;
      case 'd':
        if (strcmp(param.name, "dir") == 0) slot = &found.dir;
        break;
      case 'r':
        if (strcmp(param.name, "root") == 0) slot = &found.root;
        break;
      default: break;
    }
    // The first of repeated parameters wins: "from=/a from=/b" gives "/a".
    if (slot != nullptr && *slot == nullptr)
      *const_cast<const char**>(slot) = param.value;
  }
  return found;
}

// A known function lacking a parameter it needs is kIncomplete, while an unknown or absent one is
// kOther; offer() resolves neither.
TavNameTransFn tav_name_trans_fn(const TavNameTransParams& params) {
  if (params.fn == nullptr) return TavNameTransFn::kOther;
  if (strcmp(params.fn, "pfx2dir") == 0) {
    return params.from != nullptr && params.dir != nullptr
               ? TavNameTransFn::kPfx2dir
               : TavNameTransFn::kIncomplete;
  }
  if (strcmp(params.fn, "document-root") == 0) {
    return params.root != nullptr ? TavNameTransFn::kDocumentRoot
                                  : TavNameTransFn::kIncomplete;
  }
  return TavNameTransFn::kOther;
}

TavNameTransFn tav_name_trans_fn(const TavObjDirective& directive) {
  return tav_name_trans_fn(tav_name_trans_params(directive));
}

TavNameTransWalk::TavNameTransWalk(const char* configDir)
    : configDir_(configDir) {}

uint32_t tav_name_trans_directory(const char* configDir, TavNameTransFn fn,
                                  const char* directory, TavLCPString* out) {
  if (fn == TavNameTransFn::kDocumentRoot)
    return tav_clean_path(configDir, directory, out);
  // A pfx2dir directory is joined as text and not cleaned, so "icons/" under "/conf" becomes
  // "/conf/icons/" with its final slash; an absolute one is kept as written.
  out->reset();
  if (directory[0] != '/') {
    if (!out->set(configDir) || !out->append("/")) return TAV_MSG_NO_MEMORY;
  }
  return out->append(directory) ? 0u : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}

uint32_t TavNameTransWalk::offer(const TavNameTransLine& line,
                                 TavNameTransStep* step) {
  // Taken before this line can end the walk, so the line that ends it still counts as reachable.
  step->reachable = !ended();
  step->endsWalk = false;
  resolved_.reset();
  if (line.fn != TavNameTransFn::kPfx2dir &&
      line.fn != TavNameTransFn::kDocumentRoot)
    return 0;
  // Lines after the end are resolved too, which leaves a directory to show for them.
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
