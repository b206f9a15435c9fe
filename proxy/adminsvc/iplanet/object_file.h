// The object file of a virtual server, read as the server reads it: the
// NameTrans lines of its default object, walked in file order.
//
//   <Object name="default">
//   NameTrans fn="pfx2dir" from="/cgi-bin" dir="$cgidir" name="cgi"
//     NameTrans fn=pfx2dir from=/icons
//         dir="../icons"
//   NameTrans fn="document-root" root="$docroot"
//   </Object>
//
// The file is read with the server's tokenizer (obj_conf_syntax.h): lines
// may be indented, parameters stand in any order and go on over the lines
// that follow. A line the server would refuse is skipped with a warning in
// the log (0x35f02050, the file, the line and why), and the rest is read.
// The parameters from, dir and root are expanded with the virtual server's
// variables (tav_variables.h); a parameter whose variables cannot be
// expanded is taken as written, with a warning (0x35e1e1a4).
//
// For a listing, the lines that count are the default object's pfx2dir and
// document-root lines, walked as the server's NameTrans stage walks them
// (name_trans_walk.h): each pfx2dir line maps its prefix, the first in file
// order that takes the URL path decides, and an unconditional
// document-root line ends the walk and gives the document root. A real
// entry named like a prefix is listed as well, as in the Apache tool.
#ifndef PROXY_ADMINSVC_IPLANET_OBJECT_FILE_H
#define PROXY_ADMINSVC_IPLANET_OBJECT_FILE_H

#include <stdint.h>

#include <quorvel/tav_string.h>

#include "name_trans_walk.h"
#include "tav_variables.h"
#include "tav_web_space.h"

// An object file and what the server reads it with.
struct TavObjectFile {
  const char* serverName;  // names the server in messages
  const char* path;
  // The instance's config directory, the server's working directory:
  // relative directories are taken from it. Null: the object file's own
  // directory.
  const char* configDir = nullptr;
  // The object every request starts with (compared without letter case).
  const char* defaultObject = "default";
  // The virtual server's variables, the start of their chain; null: none.
  const TavVariableScope* variables = nullptr;
  TavVarSyntax syntax = TavVarSyntax::kIplanet6;
};

// A pfx2dir or document-root line of the file, in any object, as the walk
// met it; valid during the visit only.
struct TavNameTransMapping {
  TavNameTransFn fn;  // kPfx2dir or kDocumentRoot
  // pfx2dir: the prefix (from), expanded; a document root: empty.
  const TavLCPString* prefix;
  // The directory (dir, root), expanded and resolved as the server uses
  // it (name_trans_walk.h).
  const TavLCPString* directory;
  TavOrigin origin;
  // The parameters as written: "from" (null for a document root) and
  // "dir" or "root".
  const char* writtenPrefix;
  const char* writtenDirectory;
  bool inDefaultObject;
  bool conditional;  // inside <If>, <ElseIf>, <Else> or <Client>
  // A request can reach it: it is in the default object, and no
  // document-root line before it ended the walk.
  bool reachable;
  // The document-root line that ends the walk (it gives the document
  // root), and for an unreachable line of the default object, the line of
  // the one before it; 0 otherwise.
  bool endsWalk;
  long endedAt;
};

// Receives the lines of a walk. `visit` returns 0 to go on, or a code that
// ends the walk with that code; it sets *stop to read no further.
struct TavNameTransVisitor {
  uint32_t (*visit)(void* context, const TavNameTransMapping& line, bool* stop);
  void* context;
};

// What a reading tells of what it finds wrong in lines, beside a failure
// to open or read the file, which is always told: a second reading of a
// file whose first has said it all tells nothing more.
enum TavLineRecords : unsigned {
  kTavQuiet = 0,
  kTavRefusedLines = 1,  // lines the server refuses, and incomplete ones
  kTavVariables = 2,     // parameters taken as written (they depend on the
                         // virtual server's variables)
  kTavEveryLine = kTavRefusedLines | kTavVariables,
};

// Reads `file` and hands each pfx2dir and document-root line to `visitor`,
// in file order. 0, the visitor's code, TAV_MSG_NO_MEMORY, or for a file
// that cannot be opened or read whole TAV_MSG_NOT_FOUND (reported:
// 0x35e1e0e4 with the server name, the path and why) or TAV_MSG_NO_MEMORY.
[[nodiscard]] uint32_t tav_walk_object_file(const TavObjectFile& file,
                                            const TavNameTransVisitor& visitor,
                                            unsigned records);

// The document root the file gives: the root of the document-root line
// that ends the walk, with its line (and, when `written` is given, its
// root parameter as written); an empty root and line 0 when no line does
// (server.xml's then serves). Reads the whole file when it tells of
// refused lines, else no further than that line. The codes of
// tav_walk_object_file.
[[nodiscard]] uint32_t tav_object_file_root(const TavObjectFile& file,
                                            unsigned records,
                                            TavLCPString* root, long* line,
                                            TavLCPString* written = nullptr);

// The mappings of a listing: the reachable pfx2dir lines of the default
// object, in file order, each with the line it was read from; the walk
// ends at the document-root line. The file is read anew at every walk, no
// further than the visitor needs, telling only a failure to read it (a
// reading of tav_object_file_root has told the rest). `file` must outlive
// every walk.
TavMappingSource tav_object_file_mappings(const TavObjectFile* file);

// The web space of a virtual server whose document root is `documentRoot`
// and whose mappings are those of `objectFile`: the first mapping in file
// order that takes the URL path decides, a prefix that ends with "/" takes
// only that URL path, and a document root's final "/" also starts the URL
// path. A null `objectFile` gives the rules without mappings to walk.
TavWebSpace tav_object_file_web_space(const char* documentRoot,
                                      const TavObjectFile* objectFile);

#endif  // PROXY_ADMINSVC_IPLANET_OBJECT_FILE_H
