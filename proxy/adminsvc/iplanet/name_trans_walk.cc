#include "name_trans_walk.h"

#include <string.h>

#include <kzsvc/tav_messages.h>

#include "tav_path_check.h"
#include "tav_url_prefix.h"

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

TavNameTransWalk::TavNameTransWalk(const char* configDir, const char* urlPath)
    : configDir_(configDir), urlPath_(urlPath) {}

uint32_t TavNameTransWalk::resolve(const TavNameTransLine& line) {
  const char* directory = line.directory;
  if (line.fn == TavNameTransFn::kDocumentRoot)
    return tav_clean_path(configDir_, directory, &resolved_);
  resolved_.reset();
  if (directory[0] != '/') {
    if (!resolved_.set(configDir_) || !resolved_.append("/"))
      return TAV_MSG_NO_MEMORY;
  }
  return resolved_.append(directory) ? 0u
                                     : static_cast<uint32_t>(TAV_MSG_NO_MEMORY);
}

uint32_t TavNameTransWalk::offer(const TavNameTransLine& line,
                                 TavNameTransStep* step) {
  step->reachable = !ended_;
  step->takesUrl = false;
  resolved_.reset();
  if (line.fn != TavNameTransFn::kPfx2dir &&
      line.fn != TavNameTransFn::kDocumentRoot)
    return 0;
  uint32_t rc = resolve(line);
  if (rc != 0) return rc;
  if (ended_) return 0;
  const bool root = line.fn == TavNameTransFn::kDocumentRoot;
  if (root && line.conditional) return 0;  // other requests go on past it
  if (urlPath_ != nullptr && mappedLine_ == 0) {
    const char* rest = nullptr;
    if (root) {
      rest = urlPath_;
    } else {
      const size_t length = strlen(line.from);
      if (tav_prefix_takes(urlPath_, line.from, length,
                           TavPrefixSlash::kNoExtraSlash))
        rest = urlPath_ + length;
    }
    if (rest != nullptr) {
      // The server trims a root's final "/"s: "/" serves the URL path
      // itself.
      const bool bare = root && strcmp(resolved_.getData(), "/") == 0;
      if (!mapped_.set(bare ? "" : resolved_.getData()) ||
          !mapped_.append(rest))
        return TAV_MSG_NO_MEMORY;
      mappedLine_ = line.line;
      step->takesUrl = true;
    }
  }
  if (root) {
    if (!root_.set(resolved_)) return TAV_MSG_NO_MEMORY;
    ended_ = true;
  }
  return 0;
}
