// The NameTrans stage of the iPlanet server, as far as a listing needs it:
// which lines a request can reach, and the document root.
//
// The server runs the NameTrans directives of the default object in file
// order, and the first one that takes the URL path ends the stage:
//   - pfx2dir from=P dir=D takes a URL path that begins with P and ends
//     there or goes on at a "/" (a P that ends with "/" takes no more than
//     P itself: tav_prefix_takes, TavPrefixSlash::kNoExtraSlash); it
//     serves the path from D followed by the rest of the URL path. Which
//     line takes a path is the listing pipeline's to decide
//     (tav_web_space.h, TavPrefixMatch::kFirst), with the lines this walk
//     finds reachable;
//   - document-root root=R takes every URL path, served from R followed by
//     the URL path. So it gives the document root, and no line after it
//     is ever reached.
// When no line takes the path, the virtual server's document root in
// server.xml serves it.
//
// A directory written as a relative path is taken from the instance's
// config directory (the server's working directory): a pfx2dir directory
// joined to it as it is, for the file system to resolve like the server's
// would; a document root cleaned on its text (tav_clean_path), because a
// listing path is compared with it as text.
//
// Kept on purpose: a line inside <If>, <ElseIf>, <Else> or <Client> runs
// for some requests only. A conditional pfx2dir maps like any other (the
// listing shows what the server can serve there); a conditional
// document-root line neither ends the walk nor gives the document root
// (every other request goes on past it). Other NameTrans functions
// (redirect, rewrite, assign-name, ...) are passed over, as are a pfx2dir
// without from or dir and a document-root without root (the server fails
// each request that reaches them; the caller reports them).
#ifndef PROXY_ADMINSVC_IPLANET_NAME_TRANS_WALK_H
#define PROXY_ADMINSVC_IPLANET_NAME_TRANS_WALK_H

#include <stdint.h>

#include <quorvel/tav_string.h>

#include "obj_conf_syntax.h"

enum class TavNameTransFn {
  kPfx2dir,
  kDocumentRoot,
  kIncomplete,  // pfx2dir or document-root without the parameters it needs
  kOther,
};

// The parameters of a NameTrans directive that the walk reads (each the
// first of its name, or null), found in one look at its parameters.
struct TavNameTransParams {
  const char* fn;
  const char* from;
  const char* dir;
  const char* root;
};
TavNameTransParams tav_name_trans_params(const TavObjDirective& directive);

// What a NameTrans directive is to the walk, from its fn, from, dir and
// root parameters.
TavNameTransFn tav_name_trans_fn(const TavNameTransParams& params);
TavNameTransFn tav_name_trans_fn(const TavObjDirective& directive);

// The directory of a pfx2dir (dir) or document-root (root) line as the
// server uses it, into `out`: relative to `configDir`, and a document root
// cleaned (see above). 0, or TAV_MSG_NO_MEMORY.
[[nodiscard]] uint32_t tav_name_trans_directory(const char* configDir,
                                                TavNameTransFn fn,
                                                const char* directory,
                                                TavLCPString* out);

// One NameTrans line of the default object, its parameters expanded.
struct TavNameTransLine {
  TavNameTransFn fn;
  const char* directory;  // pfx2dir: dir; document-root: root
  bool conditional;
  long line;
};

// What the walk made of a line.
struct TavNameTransStep {
  // False after an unconditional document-root line: no request gets here.
  bool reachable;
  // The line is that document-root line.
  bool endsWalk;
};

class TavNameTransWalk {
 public:
  // `configDir`: the instance's config directory; it must outlive the walk.
  explicit TavNameTransWalk(const char* configDir);
  TavNameTransWalk(const TavNameTransWalk&) = delete;
  TavNameTransWalk& operator=(const TavNameTransWalk&) = delete;

  // Offers the next line of the default object, in file order. 0, or
  // TAV_MSG_NO_MEMORY.
  [[nodiscard]] uint32_t offer(const TavNameTransLine& line,
                               TavNameTransStep* step);

  // An unconditional document-root line was offered: later lines are
  // unreachable, and documentRoot() is its root.
  bool ended() const { return endedAt_ != 0; }
  long endedAt() const { return endedAt_; }
  // The root of that line, resolved and cleaned; empty before it.
  const TavLCPString& documentRoot() const { return root_; }
  // The directory of the line last offered, resolved as the server uses
  // it (relative to the config directory; a document root cleaned).
  const TavLCPString& resolved() const { return resolved_; }

 private:
  const char* configDir_;
  long endedAt_ = 0;
  TavLCPString root_;
  TavLCPString resolved_;
};

#endif  // PROXY_ADMINSVC_IPLANET_NAME_TRANS_WALK_H
