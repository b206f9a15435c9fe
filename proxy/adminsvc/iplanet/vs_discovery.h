// Finding a virtual server among the server instances of an install
// directory.
//
// Every entry of the install directory ("." and ".." too) is tried, in
// directory order, as a server instance whose configuration is
// <entry>/config/server.xml. Each such file is read by the reader of its
// layout (virtual_server.h):
//   - version 7, a file whose root element is <server>: server_xml_v7.h;
//   - 6.x, any other file: the line rules of server_xml_v6.h.
// A file in which its reader finds nothing of its layout is of an unknown
// layout; one that is not well-formed XML, or cannot be read whole, is
// reported and passed over.
//
// Which virtual server answers the requested name:
//   1. one whose name (6.x: id) is the requested name, from the first
//      instance that defines one (6.x: with an object file, its own or its
//      class's; the walk stops there);
//   2. when no instance has one: one with a host that is the requested
//      name, letter case aside (version 7), the first in directory and then
//      file order;
//   3. else the first with a host that matches it as an expression.
// A name wins over a host name anywhere: an instance read early with a
// catch-all host "*" does not hide a server of that name read later. A
// disabled server answers nothing; should it be the only one to match, the
// record of the failure says so.
//
// A file read on the way that cannot be read whole (not well-formed, or
// its reading failed) might define a server that would answer instead: one
// of the requested name, or, where only a host answered, one with a host
// that answers too. The answer stands only where the file's text rules
// that out: it holds neither the name nor a character or entity reference
// that could spell it, and (where a host answered) no <host>. A file whose
// reading failed rules out nothing. Otherwise no server is chosen, and the
// record (0x35e1e1a5) names both the server that answered and the file.
// (A name found stops the walk: a file after it is not read, and cannot
// change the answer.)
#ifndef PROXY_ADMINSVC_IPLANET_VS_DISCOVERY_H
#define PROXY_ADMINSVC_IPLANET_VS_DISCOVERY_H

#include <stdint.h>

#include <quorvel/tav_string.h>

#include "object_file.h"
#include "tav_name_list.h"
#include "tav_variables.h"
#include "virtual_server.h"

// One instance's server.xml as the walk reads it.
struct TavInstance {
  const char* entry;   // its name in the install directory
  const char* path;    // <install dir>/<entry>/config/server.xml
  const char* layout;  // the layout being read ("6.x", "version 7"); once
                       // read, what the file turned out to be: a layout,
                       // "not well-formed", "cannot be read" or "layout
                       // unknown"
  // Once read: a file that could not be read whole may define a server of
  // the requested name (mayName), or one with a host that answers it
  // (mayHost), as far as its text tells; and why it could not
  // ("is not well-formed XML", "cannot be read whole").
  bool mayName = false;
  bool mayHost = false;
  const char* unread = nullptr;
};

// What the walk tells besides the virtual servers: each instance as a
// layout reader starts on it (again after a reader declines it), and once
// it has been read. `read` returns 0 or a code that ends the walk, and sets
// *stop to end it without one.
struct TavInstanceHooks {
  void (*reading)(void* context, const TavInstance& instance);
  uint32_t (*read)(void* context, const TavInstance& instance, bool* stop);
  void* context;
};

// Tries every entry of `installDir` as an instance, as described at the
// top, handing each virtual server to `visitor`. 0, the visitor's or the
// hooks' code, TAV_MSG_NO_MEMORY, or TAV_MSG_NOT_FOUND when the install
// directory cannot be opened (0x35e1e0e7 on the run's channel).
[[nodiscard]] uint32_t tav_walk_instances(const char* installDir,
                                          const TavVsVisitor& visitor,
                                          const TavInstanceHooks& hooks);

// The choice among the virtual servers the readers hand on (rules 1 to 3
// above), as their visitor, and what it knows of the one chosen.
class TavVsSelection {
 public:
  explicit TavVsSelection(const char* wanted = nullptr) : wanted_(wanted) {}
  // The name requested, before the walk.
  void want(const char* wanted) { wanted_ = wanted; }
  TavVsSelection(const TavVsSelection&) = delete;
  TavVsSelection& operator=(const TavVsSelection&) = delete;

  TavVsVisitor visitor();
  TavInstanceHooks hooks();
  // Before each file: what one file prefers says nothing about the next.
  void beginFile() { fileBest_ = TavVsMatch::kNone; }

  // A server of the requested name was taken: no later file can change the
  // answer.
  bool settled() const { return chosen_ == TavVsMatch::kName; }
  bool found() const { return chosen_ != TavVsMatch::kNone; }
  // The document root: server.xml's, until tav_choose_document_root has
  // chosen it; and where it is written.
  const TavLCPString& documentRoot() const { return documentRoot_; }
  TavOrigin rootOrigin() const { return {rootFile_.getData(), rootLine_}; }
  const TavLCPString& objectFile() const { return objectFile_; }
  // The object file of the server chosen, as its server reads it
  // (object_file.h); valid while the selection lives.
  TavObjectFile objectFileReading(const char* serverName) const;
  // Of the server chosen: its name, hosts (as TavVirtualServer has them,
  // null for none), where it is defined, its instance and layout.
  const char* name() const { return name_.getData(); }
  const char* hosts() const {
    return hosts_.getLen() != 0 ? hosts_.getData() : nullptr;
  }
  TavOrigin origin() const { return {definedIn_.getData(), line_}; }
  const char* instance() const { return instance_.getData(); }
  const char* layout() const { return layout_.getData(); }

  // What the walk read: "https-a (6.x), https-b (version 7)", and the names
  // of the virtual servers it met, each list cut short past a few dozen.
  TavNameList& instancesRead() { return instancesRead_; }
  TavNameList& serversSeen() { return serversSeen_; }
  // A server of the requested name that did not qualify, and why (null
  // when none did): it is why the request failed, should nothing else
  // answer it.
  const char* unusable() const { return unusable_; }
  // After tav_choose_virtual_server has failed because the server the name
  // selects cannot be used: why (as its record 0x35e1e1a0 says); null
  // otherwise. name(), origin(), instance() and layout() then tell that
  // server. Set by tav_choose_virtual_server.
  const char* refusal() const { return refusal_; }
  void refuse(const char* why) { refusal_ = why; }
  // A file read that could not be read whole and may change the answer
  // (see the top), and what it is ("not well-formed"); null when none.
  const char* inDoubt() const;
  const char* inDoubtBecause() const;

 private:
  friend uint32_t tav_choose_virtual_server(TavVsSelection*, const char*);
  friend uint32_t tav_choose_document_root(TavVsSelection*, const char*);

  static bool consider(void* self, const TavVirtualServer& server);
  static uint32_t take(void* self, const TavVirtualServer& server, bool* stop);
  static void reading(void* self, const TavInstance& instance);
  static uint32_t read(void* self, const TavInstance& instance, bool* stop);
  uint32_t keep(const TavVirtualServer& server);
  // Notes why a server that answers cannot be used, unless one is known.
  uint32_t noteUnusable(const TavVirtualServer& server, const char* why);

  const char* wanted_;
  TavVsMatch fileBest_ = TavVsMatch::kNone;
  TavVsMatch chosen_ = TavVsMatch::kNone;
  TavLCPString installDir_;
  // What the walk's record adds of the server.xml files it passed over.
  TavLCPString unread_;
  TavLCPString documentRoot_;
  TavLCPString rootFile_;
  unsigned rootLine_ = 0;
  TavLCPString objectFile_;
  TavLCPString configDir_;
  TavLCPString defaultObject_;
  TavVariableScope variables_;
  TavVarSyntax syntax_ = TavVarSyntax::kIplanet6;
  TavLCPString name_;
  TavLCPString hosts_;
  TavLCPString definedIn_;
  unsigned line_ = 0;
  TavLCPString instance_;
  TavLCPString layout_;
  const TavInstance* current_ = nullptr;  // the instance being read
  TavNameList instancesRead_;
  TavNameList serversSeen_;
  const char* unusable_ = nullptr;
  const char* refusal_ = nullptr;
  // The first file read that may define the name, and the first that may
  // hold a host that answers it, with what each is.
  TavLCPString mayName_;
  TavLCPString mayNameBecause_;
  TavLCPString mayHost_;
  TavLCPString mayHostBecause_;
};

// Loads the install directory and walks it with `selection` (which wants
// `serverName`). 0 when a server with an object file is chosen (its
// document root is tav_choose_document_root's to choose). An entry without
// config/server.xml is passed over in silence; one whose file cannot be
// opened, or read whole, for a reason of its own (tav_line_reader.h), or is
// not well-formed, is reported (0x35e1e0e9 with the reason, 0x35e1e19f, on
// the run's channel) and passed over too. Otherwise a code: the
// install-directory lookup's own code; TAV_MSG_NOT_FOUND when the install
// directory cannot be opened (0x35e1e0e7 on the run's channel), when no
// instance defines the server with an object file (0x35e1e19e on the run's
// channel, naming the instances read with the layout of each and the
// virtual servers they define; when the server is defined but cannot be
// used, followed by 0x35e1e1a0, naming where and why), or when a file that
// cannot be read may define it (0x35e1e1a5); TAV_MSG_NO_MEMORY; the
// failure of a server.xml that cannot be opened or read for want of
// descriptors or memory (reported).
[[nodiscard]] uint32_t tav_choose_virtual_server(TavVsSelection* selection,
                                                 const char* serverName);

// After tav_choose_virtual_server: the document root of the server chosen,
// which its requests are served from: the root of its object file's
// document-root line that ends the NameTrans walk, or else the one
// server.xml gives it. Reads the object file, telling in the log what is
// wrong in its lines. 0; TAV_MSG_NOT_FOUND when the object file cannot be
// opened or read (0x35e1e0e4, on the run's channel) or no document root is
// written (0x35e1e19e, then 0x35e1e1a0: "it has no document root");
// TAV_MSG_NO_MEMORY.
[[nodiscard]] uint32_t tav_choose_document_root(TavVsSelection* selection,
                                                const char* serverName);

#endif  // PROXY_ADMINSVC_IPLANET_VS_DISCOVERY_H
