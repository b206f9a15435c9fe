/*
 * Prints the virtual servers found under the install directory, grouped by instance, with the
 * document root and prefixes each one would get. The instance walk drives EveryServer through
 * callbacks: an instance is noted when its reading starts, its servers are printed as they are
 * met, and the instance is counted once read. For a server with an object file, the file is read
 * once for its root and once more for its lines, which showLine prints with notes on conditions
 * and variables. EveryServer remembers the last object file, so that servers sharing it in
 * succession do not repeat its lines.
 */
#include "iplanet_servers.h"

#include <stdio.h>
#include <string.h>

#include <kzsvc/tav_messages.h>
#include <quorvel/tav_string.h>

#include "object_file.h"
#include "tav_install_dir.h"
#include "tav_line_reader.h"
#include "tav_report.h"
#include "tav_variables.h"
#include "tav_server_report.h"
#include "vs_discovery.h"

namespace {

// The visitor of the walk that wants every server, and its hooks.
class EveryServer {
 public:
  // The visitor and the hooks carry `this` as their context, so this object must stay in place
  // until the walk returns.
  TavVsVisitor visitor() {
    TavVsVisitor v = {nullptr, &EveryServer::consider, &EveryServer::take,
                      this};
    v.every = true;
    return v;
  }
  TavInstanceHooks hooks() {
    return {&EveryServer::reading, &EveryServer::read, this};
  }
  unsigned servers() const { return servers_; }
  unsigned instances() const { return instances_; }

 private:
  static bool consider(void*, const TavVirtualServer&) { return true; }

  static uint32_t take(void* self, const TavVirtualServer& server,
                       bool* /*stop*/) {
    return static_cast<EveryServer*>(self)->print(server);
  }

  // Only the pointer is noted here; the heading waits until there is a server to print under it.
  static void reading(void* self, const TavInstance& instance) {
    static_cast<EveryServer*>(self)->current_ = &instance;
  }

  static uint32_t read(void* self, const TavInstance& instance,
                       bool* /*stop*/) {
    EveryServer* e = static_cast<EveryServer*>(self);
    ++e->instances_;
    // Still unheaded at this point means print() was not called for this instance, so the heading
    // is written here with a line saying it has no server.
    if (!e->headed_) {
      e->heading(instance);
      fputs("  no virtual server\n", stdout);
    }
    // Both are cleared so that the next instance gets its own heading and no pointer to this one
    // is kept.
    e->headed_ = false;
    e->current_ = nullptr;
    return 0;
  }

  void heading(const TavInstance& instance) {
    fputs("\ninstance ", stdout);
    tav_report_text(instance.entry);
    fputs(" (", stdout);
    tav_report_text(instance.layout);
    fputs(")", stdout);
    tav_report_end({instance.path, 0});
    headed_ = true;
  }

  uint32_t print(const TavVirtualServer& server) {
    // The first server of an instance writes the heading, which sets headed_; later servers of the
    // same instance find it set.
    if (!headed_ && current_ != nullptr) heading(*current_);
    ++servers_;
    fputs("  virtual server ", stdout);
    tav_report_quoted(server.name);
    tav_report_end(server.origin);
    tav_iplanet_report_hosts(server.hosts, 2);
    if (server.disabled)
      tav_report_item("", "(disabled: it answers nothing)", {}, 2);
    // Without an object file the root can only be the one given with the server. Returning here
    // leaves the last* fields alone, so a later server can still be matched against the file shown
    // before this one.
    if (server.objectFile[0] == 0) {
      tav_report_item(
          "document root",
          server.documentRoot[0] != 0 ? server.documentRoot : "none",
          server.rootOrigin, 2);
      tav_report_item("object file", "none: its class names none", {}, 2);
      return 0;
    }
    tav_report_label("object file", 2);
    tav_report_file(server.objectFile);
    // Servers of one class share an object file: what is wrong in its
    // lines is told once; what their variables make of it, for each, but
    // a file whose lines use none gives each the same.
    const bool again = lastObjectFile_.compare(server.objectFile) == 0;
    // Only the file shown last is compared. If three servers in a row share a file without "$",
    // the first prints its lines and the other two just point back to them; with a "$" in a line,
    // each server has the lines printed with its own values.
    if (again && (lastFailed_ || !lastVaries_)) {
      fputs(lastFailed_ ? " (it cannot be read, as above)\n"
                        : " (its prefixes are shown above)\n",
            stdout);
      // The file is the same but the servers' own document roots may differ, so when the file
      // gives no root this server's is still shown.
      if (!lastFailed_ && lastRoot_.getLen() == 0) {
        tav_report_item(
            "document root",
            server.documentRoot[0] != 0 ? server.documentRoot : "none",
            server.rootOrigin, 2);
      }
      return 0;
    }
    tav_report_end();
    // The path is kept in a string of this object because it must outlast the server it came from.
    if (!again && !lastObjectFile_.set(server.objectFile, -1))
      return TAV_MSG_NO_MEMORY;
    TavObjectFile file = {server.name, server.objectFile};
    file.configDir = server.configDir;
    file.defaultObject = server.defaultObject;
    file.variables = server.variables;
    file.syntax = server.syntax;
    lastFailed_ = false;
    // When the file is shown again, it is because its lines use variables, so only what the
    // variables make of them is asked for.
    uint32_t rc = tav_iplanet_report_object_file(
        file, server.documentRoot, server.rootOrigin,
        again ? kTavVariables : kTavEveryLine, 2, &lastVaries_);
    if (rc == TAV_MSG_NOT_FOUND) {
      // The walk has said why; the other servers are still worth showing.
      tav_report_item("", "(cannot be read)", {}, 2);
      lastFailed_ = true;
      return 0;
    }
    // Whether the file gives a root of its own, for the next server of it.
    long line = 0;
    // A file whose lines use variables is printed anew for each server, so its root is never
    // looked up in lastRoot_ and need not be read here.
    if (rc == 0 && !lastVaries_)
      rc = tav_object_file_root(file, kTavQuiet, &lastRoot_, &line);
    return rc;
  }

  const TavInstance* current_ = nullptr;
  bool headed_ = false;
  unsigned servers_ = 0;
  unsigned instances_ = 0;
  // The object file last shown: whether it could not be read, whether its
  // lines use variables, and the document root it gives, if any.
  TavLCPString lastObjectFile_;
  bool lastFailed_ = false;
  bool lastVaries_ = true;
  TavLCPString lastRoot_;
};

}  // namespace

namespace {

// A note under an item: "(...)" where the item's value begins.
void note(int depth) {
  // Only the opening parenthesis is written; the caller adds the text, the closing one and the
  // newline.
  tav_report_label("", depth);
  putchar('(');
}

// "$name = value" of each variable `written` refers to, as the file's
// variables expand it, on one note line; nothing when it refers to none.
struct VariableNote {
  const TavObjectFile* file;
  int depth;
  bool opened = false;
  // The callback returns nothing, so a failure is held here until noteVariables can return it.
  uint32_t rc = 0;
};

void noteVariable(void* context, const char* name, size_t length) {
  VariableNote* n = static_cast<VariableNote*>(context);
  if (n->rc != 0) return;
  TavLCPString reference("$");
  TavLCPString value;
  TavVarFinding finding;
  // Stands in when the file carries no variables, so that a reference is still expanded and its
  // outcome noted.
  TavVariableScope none;
  const TavVariableScope& scope =
      n->file->variables != nullptr ? *n->file->variables : none;
  // The name comes with a length, which bounds the append: "docs" with length 4 makes "$docs", and
  // that alone is expanded.
  if (!reference.append(name, static_cast<int>(length)) ||
      scope.expand(n->file->syntax, reference.getData(),
                   static_cast<size_t>(reference.getLen()), &value,
                   &finding) != 0) {
    n->rc = TAV_MSG_NO_MEMORY;
    return;
  }
  // The first variable opens the note and later ones follow a comma, as in "($a = 1, $b = 2)".
  if (n->opened) {
    fputs(", ", stdout);
  } else {
    note(n->depth);
    n->opened = true;
  }
  tav_report_text(reference.getData());
  if (finding.problem == TavVarProblem::kNone) {
    fputs(" = ", stdout);
    tav_report_text(value.getData());
  } else {
    fputs(": ", stdout);
    fputs(tav_var_problem_text(finding.problem), stdout);
  }
}

uint32_t noteVariables(const TavObjectFile& file, const char* writtenPrefix,
                       const char* writtenDirectory, int depth) {
  VariableNote n = {&file, depth};
  for (const char* written : {writtenPrefix, writtenDirectory}) {
    if (written != nullptr)
      tav_var_references(file.syntax, written, strlen(written), noteVariable,
                         &n);
  }
  // The note is closed even after a failure, so that an open line is not left on the output.
  if (n.opened) fputs(")\n", stdout);
  return n.rc;
}

struct ObjectFileLines {
  const TavObjectFile* file;
  int depth;
  bool usesVariables;
};

// A plain search for the character, taking null as holding none; it does not ask whether a valid
// variable name follows.
bool holdsDollar(const char* written) {
  return written != nullptr && strchr(written, '$') != nullptr;
}

uint32_t showLine(void* context, const TavNameTransMapping& line,
                  bool* /*stop*/) {
  ObjectFileLines* lines = static_cast<ObjectFileLines*>(context);
  // This comes before the return for the document-root line, because a variable in that line also
  // makes the result differ between servers.
  if (holdsDollar(line.writtenPrefix) || holdsDollar(line.writtenDirectory))
    lines->usesVariables = true;
  if (line.endsWalk) return 0;  // shown as the document root
  const int depth = lines->depth;
  const bool pfx2dir = line.fn == TavNameTransFn::kPfx2dir;
  if (pfx2dir) {
    const TavPrefixMapping mapping = {line.prefix, line.directory, line.origin};
    tav_report_mapping(line.reachable ? "prefix" : "not reached", mapping,
                       depth);
  } else {
    tav_report_item("other root", line.directory->getData(), line.origin,
                    depth);
  }
  // One reason is given at most, in this order: a line outside the default object is described as
  // such even if it is also conditional.
  if (!line.inDefaultObject) {
    note(depth);
    fputs("not in the default object)\n", stdout);
  } else if (!line.reachable) {
    note(depth);
    printf("after the document-root line %ld)\n", line.endedAt);
  } else if (line.conditional) {
    note(depth);
    fputs(pfx2dir ? "conditional: it maps only the requests its <If> or "
                    "<Client> lets through)\n"
                  : "conditional: the requests its <If> or <Client> does "
                    "not let through go on past it)\n",
          stdout);
  }
  return noteVariables(*lines->file, line.writtenPrefix, line.writtenDirectory,
                       depth);
}

}  // namespace

uint32_t tav_iplanet_report_object_file(const TavObjectFile& file,
                                        const char* serverXmlRoot,
                                        TavOrigin serverXmlOrigin,
                                        unsigned records, int depth,
                                        bool* usesVariables) {
  TavLCPString root;
  long line = 0;
  TavLCPString written;
  // This first reading is quiet because the walk below goes over the same lines and tells what
  // `records` asks for; otherwise a problem could be told twice.
  uint32_t rc = tav_object_file_root(file, kTavQuiet, &root, &line, &written);
  if (rc != 0) return rc;
  if (root.getLen() != 0) {
    tav_report_item("document root", root.getData(),
                    {file.path, static_cast<unsigned>(line)}, depth);
    rc = noteVariables(file, nullptr, written.getData(), depth);
    if (rc != 0) return rc;
  } else {
    tav_report_item(
        "document root", serverXmlRoot[0] != 0 ? serverXmlRoot : "none",
        serverXmlRoot[0] != 0 ? serverXmlOrigin : TavOrigin{}, depth);
  }
  for (int i = 0; i < depth; ++i) fputs("  ", stdout);
  fputs("(a URL path under several of these is mapped by the first)\n", stdout);
  ObjectFileLines lines = {&file, depth, false};
  rc = tav_walk_object_file(file, {showLine, &lines}, records);
  // Set even when the walk fails, from the lines seen so far; the earlier returns leave the
  // caller's value as it was.
  if (usesVariables != nullptr) *usesVariables = lines.usesVariables;
  return rc;
}

void tav_iplanet_report_hosts(const char* hosts, int depth) {
  if (hosts == nullptr || hosts[0] == 0) return;
  tav_report_label("hosts", depth);
  // The list is a run of terminated strings closed by an empty one: "a\0b\0\0" prints "a, b".
  for (const char* host = hosts; *host != 0; host += strlen(host) + 1) {
    if (host != hosts) fputs(", ", stdout);
    tav_report_text(host);
  }
  tav_report_end();
}

uint32_t tav_iplanet_report_servers() {
  TavLCPString installDir;
  uint32_t rc = tav_load_install_directory(&installDir);
  if (rc != 0) return rc;
  fputs("iPlanet server instances under ", stdout);
  tav_report_text(installDir.getData());
  fputs("; files are named from there.\n", stdout);
  // The report is given a pointer into installDir, which is local; it is taken back right after
  // the walk, before any return.
  tav_report_files_under(installDir.getData());
  EveryServer every;
  TavUnreadFiles unread;  // for the record, should no instance be read
  rc = tav_walk_instances(installDir.getData(), every.visitor(), every.hooks());
  tav_report_files_under(nullptr);
  if (rc != 0) return rc;
  // Instances are counted apart from servers, so an install with one instance and no virtual
  // server is still a success.
  if (every.instances() == 0) {
    // Most often install-dir names the wrong directory: a report of
    // nothing would look like a success.
    const char* unreadText = unread.text();
    if (unreadText == nullptr) return TAV_MSG_NO_MEMORY;
    fputs("\nNo server instance was found.\n", stdout);
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_NO_INSTANCE,
               installDir.getData(), unreadText);
    return TAV_MSG_NOT_FOUND;
  }
  printf("\n%u virtual server%s in %u instance%s.\n", every.servers(),
         every.servers() == 1 ? "" : "s", every.instances(),
         every.instances() == 1 ? "" : "s");
  return 0;
}
