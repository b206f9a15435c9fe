// The NameTrans stage of the iPlanet server, as far as a listing needs it:
// which directory a URL path is served from.
//
// The server runs the NameTrans directives of the default object in file
// order, and the first one that takes the URL path ends the stage:
//   - pfx2dir from=P dir=D takes a URL path that begins with P and ends
//     there or goes on at a "/" (a P that ends with "/" takes no more than
//     P itself: tav_prefix_takes, TavPrefixSlash::kNoExtraSlash); it
//     serves the path from D followed by the rest of the URL path;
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

// What a NameTrans directive is to the walk, from its fn, from, dir and
// root parameters.
TavNameTransFn tav_name_trans_fn(const TavObjDirective& directive);

// One NameTrans line of the default object, its parameters expanded.
struct TavNameTransLine {
  TavNameTransFn fn;
  const char* from;       // pfx2dir: the URL prefix
  const char* directory;  // pfx2dir: dir; document-root: root
  bool conditional;
  long line;
};

// What the walk made of a line.
struct TavNameTransStep {
  // False after an unconditional document-root line: no request gets here.
  bool reachable;
  // The line that maps the URL path (the first reachable one that takes it).
  bool takesUrl;
};

class TavNameTransWalk {
 public:
  // `configDir`: the instance's config directory. `urlPath`: the URL path
  // whose mapping is wanted, or null to learn only the document root and
  // which lines are reachable. Both must outlive the walk.
  TavNameTransWalk(const char* configDir, const char* urlPath);
  TavNameTransWalk(const TavNameTransWalk&) = delete;
  TavNameTransWalk& operator=(const TavNameTransWalk&) = delete;

  // Offers the next line of the default object, in file order. 0, or
  // TAV_MSG_NO_MEMORY.
  [[nodiscard]] uint32_t offer(const TavNameTransLine& line,
                               TavNameTransStep* step);

  // An unconditional document-root line was offered: later lines are
  // unreachable, and documentRoot() is its root.
  bool ended() const { return ended_; }
  // The root of that line, resolved and cleaned; empty before it.
  const TavLCPString& documentRoot() const { return root_; }
  // Where the line that takes the URL path serves it from: its directory,
  // resolved, followed by the rest of the URL path. Empty when no line
  // took it (the server.xml document root then serves the path).
  bool mapped() const { return mappedLine_ != 0; }
  const TavLCPString& mappedPath() const { return mapped_; }
  long mappedLine() const { return mappedLine_; }
  // The directory of the line last offered, resolved as the walk uses it
  // (relative to the config directory; a document root cleaned).
  const TavLCPString& resolved() const { return resolved_; }

 private:
  uint32_t resolve(const TavNameTransLine& line);

  const char* configDir_;
  const char* urlPath_;
  bool ended_ = false;
  long mappedLine_ = 0;
  TavLCPString root_;
  TavLCPString mapped_;
  TavLCPString resolved_;
};

#endif  // PROXY_ADMINSVC_IPLANET_NAME_TRANS_WALK_H
