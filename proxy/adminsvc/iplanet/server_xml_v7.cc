#include "server_xml_v7.h"

#include <errno.h>
#include <limits.h>
#include <strings.h>
#include <string.h>

#include <utility>

#include <expat.h>

#include <kzsvc/tav_messages.h>
#include <quorvel/tav_string.h>

#include "tav_byte_buffer.h"
#include "tav_line_reader.h"
#include "tav_path_check.h"
#include "tav_report.h"
#include "tav_shell_pattern.h"
#include "tav_variables.h"

namespace {

// Bytes handed to the parser at a time: memory stays this size whatever
// the file's, but for a single token larger than it (see readFile).
constexpr size_t kChunk = 64 * 1024;

const char kDefaultDocumentRoot[] = "../docs";
const char kDefaultObjectFile[] = "obj.conf";

// An element's text, handed over by the parser in pieces, NUL-terminated.
class Text {
 public:
  [[nodiscard]] bool append(const char* text, size_t n) {
    return bytes_.appendTerminated(text, n);
  }
  // Appends `text` and its terminator, for lists of NUL-separated texts
  // that end with an empty one.
  [[nodiscard]] bool appendWithNul(const char* text, size_t n) {
    return bytes_.appendText(text, n) && bytes_.appendTerminated("", 0);
  }
  [[nodiscard]] bool set(const char* text, size_t n) {
    clear();
    return append(text, n);
  }
  void clear() { bytes_.truncateText(0); }
  // The white space XML allows around an element's text goes.
  void trim() {
    const char* text = bytes_.data();
    size_t end = bytes_.size();
    size_t start = 0;
    while (start < end && isXmlSpace(text[start])) ++start;
    while (end > start && isXmlSpace(text[end - 1])) --end;
    bytes_.truncateText(end);
    if (start != 0) {
      bytes_.dropFront(start);
      bytes_.truncateText(end - start);
    }
  }
  void swap(Text& other) { bytes_.swap(other.bytes_); }

  const char* data() const { return bytes_.text(); }
  size_t size() const { return bytes_.size(); }

 private:
  static bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  }

  TavByteBuffer bytes_;
};

// What the file says about one virtual server, before it is resolved.
struct VirtualServer {
  Text name;
  Text documentRoot;
  Text objectFile;
  Text defaultObject;
  Text hosts;  // each followed by a NUL
  TavVariableList variables;  // its <variable> elements
  // How the best of its hosts answers the requested name.
  TavHostAnswer hostAnswer = TavHostAnswer::kNone;
  bool disabled = false;
  unsigned line = 0;
  unsigned rootLine = 0;

  void clear() {
    name.clear();
    documentRoot.clear();
    objectFile.clear();
    defaultObject.clear();
    hosts.clear();
    variables.clear();
    hostAnswer = TavHostAnswer::kNone;
    disabled = false;
    line = 0;
    rootLine = 0;
  }
  void swap(VirtualServer& other) {
    name.swap(other.name);
    documentRoot.swap(other.documentRoot);
    objectFile.swap(other.objectFile);
    defaultObject.swap(other.defaultObject);
    hosts.swap(other.hosts);
    variables.swap(other.variables);
    std::swap(hostAnswer, other.hostAnswer);
    std::swap(disabled, other.disabled);
    std::swap(line, other.line);
    std::swap(rootLine, other.rootLine);
  }
};

// The elements that matter, by where they stand.
enum class Element : unsigned char {
  kOther,
  kServer,           // the root
  kServerVariable,   // server/variable
  kVirtualServer,    // server/virtual-server
  kVsVariable,       // server/virtual-server/variable
  kVariableName,     // .../variable/name
  kVariableValue,    // .../variable/value
  kVsName,           // server/virtual-server/name
  kVsHost,           // server/virtual-server/host
  kVsDocumentRoot,   // server/virtual-server/document-root
  kVsObjectFile,     // server/virtual-server/object-file
  kVsDefaultObject,  // server/virtual-server/default-object-name
  kVsEnabled,        // server/virtual-server/enabled
};

Element classify(Element parent, int depth, const char* name) {
  if (depth == 0)
    return strcmp(name, "server") == 0 ? Element::kServer : Element::kOther;
  switch (parent) {
    case Element::kServer:
      if (strcmp(name, "variable") == 0) return Element::kServerVariable;
      if (strcmp(name, "virtual-server") == 0) return Element::kVirtualServer;
      break;
    case Element::kServerVariable:
    case Element::kVsVariable:
      if (strcmp(name, "name") == 0) return Element::kVariableName;
      if (strcmp(name, "value") == 0) return Element::kVariableValue;
      break;
    case Element::kVirtualServer:
      if (strcmp(name, "name") == 0) return Element::kVsName;
      if (strcmp(name, "host") == 0) return Element::kVsHost;
      if (strcmp(name, "document-root") == 0) return Element::kVsDocumentRoot;
      if (strcmp(name, "object-file") == 0) return Element::kVsObjectFile;
      if (strcmp(name, "variable") == 0) return Element::kVsVariable;
      if (strcmp(name, "default-object-name") == 0)
        return Element::kVsDefaultObject;
      if (strcmp(name, "enabled") == 0) return Element::kVsEnabled;
      break;
    default: break;
  }
  return Element::kOther;
}

bool holdsText(Element e) {
  switch (e) {
    case Element::kVariableName:
    case Element::kVariableValue:
    case Element::kVsName:
    case Element::kVsHost:
    case Element::kVsDocumentRoot:
    case Element::kVsObjectFile:
    case Element::kVsDefaultObject:
    case Element::kVsEnabled: return true;
    default: return false;
  }
}

// What one reading of a file does with the virtual servers it meets.
enum class Pass {
  kKeep,       // consider each; the one wanted last is taken at the end
  kVariables,  // only gather the <server> variables
  kTakeEach,   // the <server> variables are known: take each at its end
};

class Reader {
 public:
  // In kTakeEach, `serverVariables` are every <server> variable of the
  // file, gathered by a kVariables reading of it.
  Reader(XML_Parser parser, const TavServerXml& file,
         const TavVsVisitor& visitor, Pass pass,
         TavVariableScope* serverVariables)
      : parser_(parser),
        file_(file),
        visitor_(visitor),
        pass_(pass),
        serverVariables_(*serverVariables) {
    XML_SetUserData(parser, this);
    XML_SetElementHandler(parser, &Reader::onStart, &Reader::onEnd);
    XML_SetCharacterDataHandler(parser, &Reader::onText);
  }

  uint32_t status() const { return status_; }
  bool rootSeen() const { return rootSeen_; }
  // Another root element: another layout.
  bool declined() const { return declined_; }
  unsigned servers() const { return servers_; }
  bool kept() const { return kept_; }
  // Takes the kept virtual server, resolved with every variable of the
  // file.
  uint32_t takeKept() { return take(keptServer_); }
  // The visitor asked to read no further.
  bool stopped() const { return stopped_; }

 private:
  static void XMLCALL onStart(void* self, const XML_Char* name,
                              const XML_Char** /*attributes*/) {
    static_cast<Reader*>(self)->start(name);
  }
  static void XMLCALL onEnd(void* self, const XML_Char* /*name*/) {
    static_cast<Reader*>(self)->end();
  }
  static void XMLCALL onText(void* self, const XML_Char* text, int n) {
    Reader* r = static_cast<Reader*>(self);
    if (r->capturing_ && !r->text_.append(text, static_cast<size_t>(n)))
      r->fail(TAV_MSG_NO_MEMORY);
  }

  void fail(uint32_t code) {
    if (status_ == 0) status_ = code;
    XML_StopParser(parser_, XML_FALSE);
  }

  unsigned line() const {
    return static_cast<unsigned>(XML_GetCurrentLineNumber(parser_));
  }

  void start(const char* name) {
    if (depth_ == 0) {
      rootSeen_ = true;
      if (strcmp(name, "server") != 0) {
        // Another layout: the walk hands the file to its reader.
        declined_ = true;
        XML_StopParser(parser_, XML_FALSE);
        return;
      }
    }
    const Element parent =
        depth_ == 0
            ? Element::kOther
            : (depth_ <= kTracked ? stack_[depth_ - 1] : Element::kOther);
    const Element e = classify(parent, depth_, name);
    if (depth_ < kTracked) stack_[depth_] = e;
    ++depth_;
    if (e == Element::kVirtualServer) {
      current_.clear();
      current_.line = line();
    } else if (e == Element::kServerVariable || e == Element::kVsVariable) {
      variableName_.clear();
      variableValue_.clear();
    } else if (e == Element::kVsDocumentRoot) {
      current_.rootLine = line();
    }
    capturing_ = holdsText(e);
    if (capturing_) text_.clear();
  }

  void end() {
    // The parser may still report the end of an empty root element whose
    // start declined the file: nothing of it was counted.
    if (depth_ == 0) return;
    --depth_;
    const Element e = depth_ < kTracked ? stack_[depth_] : Element::kOther;
    capturing_ = false;
    if (holdsText(e)) text_.trim();
    bool ok = true;
    switch (e) {
      case Element::kVariableName:
        ok = variableName_.set(text_.data(), text_.size());
        break;
      case Element::kVariableValue:
        ok = variableValue_.set(text_.data(), text_.size());
        break;
      case Element::kServerVariable:
        // Known already when every server is taken at its end.
        if (variableName_.size() > 0 && pass_ != Pass::kTakeEach) {
          const uint32_t rc = serverVariables_.define(
              variableName_.data(), variableName_.size(), variableValue_.data(),
              variableValue_.size());
          if (rc != 0) fail(rc);
        }
        break;
      case Element::kVsVariable:
        if (variableName_.size() > 0 && pass_ != Pass::kVariables) {
          ok = current_.variables.add(
              variableName_.data(), variableName_.size(), variableValue_.data(),
              variableValue_.size());
        }
        break;
      case Element::kVsName:
        ok = current_.name.set(text_.data(), text_.size());
        break;
      case Element::kVsHost: {
        if (visitor_.wanted != nullptr &&
            current_.hostAnswer != TavHostAnswer::kExact) {
          const TavHostAnswer answer =
              tav_host_answers(text_.data(), text_.size(), visitor_.wanted,
                               strlen(visitor_.wanted));
          if (answer != TavHostAnswer::kNone) current_.hostAnswer = answer;
        }
        ok = current_.hosts.appendWithNul(text_.data(), text_.size());
        break;
      }
      case Element::kVsDocumentRoot:
        ok = current_.documentRoot.set(text_.data(), text_.size());
        break;
      case Element::kVsObjectFile:
        ok = current_.objectFile.set(text_.data(), text_.size());
        break;
      case Element::kVsDefaultObject:
        ok = current_.defaultObject.set(text_.data(), text_.size());
        break;
      case Element::kVsEnabled: current_.disabled = isFalse(text_); break;
      case Element::kVirtualServer: endVirtualServer(); break;
      default: break;
    }
    if (!ok) fail(TAV_MSG_NO_MEMORY);
  }

  // The schema's boolean: "false", "off", "no" or "0" turn it off.
  static bool isFalse(const Text& text) {
    for (const char* word : {"false", "off", "no", "0"}) {
      if (strcasecmp(text.data(), word) == 0) return true;
    }
    return false;
  }

  void endVirtualServer() {
    ++servers_;
    if (pass_ == Pass::kVariables) return;
    TavVirtualServer seen = {
        current_.name.data(),        matchOf(current_),    nullptr, nullptr,
        {file_.path, current_.line}, current_.hosts.data()};
    seen.disabled = current_.disabled;
    if (!visitor_.consider(visitor_.context, seen)) return;
    if (pass_ == Pass::kTakeEach) {
      const uint32_t rc = take(current_);
      if (rc != 0) fail(rc);
      if (stopped_) XML_StopParser(parser_, XML_FALSE);
      return;
    }
    // Kept as the file says it; resolved once every variable is known.
    kept_ = true;
    keptServer_.swap(current_);
  }

  TavVsMatch matchOf(const VirtualServer& vs) const {
    if (visitor_.wanted == nullptr) return TavVsMatch::kNone;
    if (strcmp(vs.name.data(), visitor_.wanted) == 0) return TavVsMatch::kName;
    switch (vs.hostAnswer) {
      case TavHostAnswer::kExact: return TavVsMatch::kHostExact;
      case TavHostAnswer::kPattern: return TavVsMatch::kHostPattern;
      case TavHostAnswer::kNone: break;
    }
    return TavVsMatch::kNone;
  }

  // Resolves `vs` with the variables known now and hands it to the
  // visitor.
  uint32_t take(const VirtualServer& vs);

  // Element kinds of the open elements down to this depth; deeper ones
  // matter to no rule.
  static constexpr int kTracked = 4;

  XML_Parser parser_;
  const TavServerXml& file_;
  const TavVsVisitor& visitor_;
  const Pass pass_;
  Element stack_[kTracked] = {};
  int depth_ = 0;
  bool capturing_ = false;
  Text text_;
  Text variableName_;
  Text variableValue_;
  TavVariableScope& serverVariables_;
  VirtualServer current_;
  VirtualServer keptServer_;
  bool kept_ = false;
  bool rootSeen_ = false;
  bool declined_ = false;
  bool stopped_ = false;
  unsigned servers_ = 0;
  uint32_t status_ = 0;
};

uint32_t Reader::take(const VirtualServer& vs) {
  // Taken as written: the server expands variables in the object file
  // only.
  TavLCPString documentRoot;
  uint32_t rc =
      tav_clean_path(file_.configDir,
                     vs.documentRoot.size() > 0 ? vs.documentRoot.data()
                                                : kDefaultDocumentRoot,
                     &documentRoot);
  if (rc != 0) return rc;
  const char* objectName =
      vs.objectFile.size() > 0 ? vs.objectFile.data() : kDefaultObjectFile;
  TavLCPString objectFile;
  if (objectName[0] != '/' &&
      (!objectFile.set(file_.configDir) || !objectFile.append("/"))) {
    return TAV_MSG_NO_MEMORY;
  }
  if (!objectFile.append(objectName)) return TAV_MSG_NO_MEMORY;
  // Its variables before the server's; $id its name, which nothing
  // overrides; $docroot, unless a variable of that name is defined, its
  // document root (but one holding "$", which a variable's value would
  // read as a reference).
  TavVariableScope variables(&serverVariables_);
  rc = vs.variables.defineIn(&variables);
  size_t length;
  if (rc == 0 && variables.find("docroot", 7, &length) == nullptr &&
      strchr(documentRoot.getData(), '$') == nullptr)
    rc = variables.define("docroot", documentRoot.getData());
  if (rc == 0) rc = variables.define("id", vs.name.data());
  if (rc != 0) return rc;
  TavVirtualServer server = {vs.name.data(),         matchOf(vs),
                             documentRoot.getData(), objectFile.getData(),
                             {file_.path, vs.line},  vs.hosts.data()};
  server.disabled = vs.disabled;
  server.rootOrigin = {file_.path, vs.rootLine};
  server.defaultObject =
      vs.defaultObject.size() > 0 ? vs.defaultObject.data() : "default";
  server.variables = &variables;
  server.syntax = TavVarSyntax::kIplanet7;
  server.configDir = file_.configDir;
  return visitor_.take(visitor_.context, server, &stopped_);
}

void report(const TavServerXml& file, XML_Parser parser, const char* reason) {
  TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_XML_MALFORMED, file.path,
             static_cast<int>(XML_GetCurrentLineNumber(parser)), reason);
}

// A file that is not XML before its root element is not of this layout
// unless it holds the elements of a layout: then it is one that cannot be
// read, not one for the next reader.
const char* const kLayoutMarks[] = {"<virtual-server", "<VS"};

// (One whose reading fails is taken to hold them.)
bool holdsLayoutMarks(FILE* file, uint32_t* rc) {
  bool found[2] = {false, false};
  rewind(file);
  const uint32_t read = tav_server_xml_holds(file, kLayoutMarks, 2, found);
  if (read == TAV_MSG_NO_MEMORY) *rc = read;
  return read != 0 || found[0] || found[1];
}

// One reading of the file from where it stands, as `pass` says.
//
// The parser keeps the bytes of a token it has not seen the end of, and
// reads them again from their start with every block it is handed: a
// token of megabytes handed over in blocks of 64 KiB would be read a
// thousand times over. While it holds more than a block, the next block
// is as large as what it holds, so a token is read a few times at most,
// whatever its size.
uint32_t readFile(const TavServerXml& file, const TavVsVisitor& visitor,
                  Pass pass, TavVariableScope* serverVariables,
                  TavServerXmlVerdict* verdict) {
  *verdict = TavServerXmlVerdict::kMalformed;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return TAV_MSG_NO_MEMORY;
  uint32_t rc = 0;
  {
    Reader reader(parser, file, visitor, pass, serverVariables);
    bool done = false;
    unsigned long long fed = 0;
    while (!done) {
      const XML_Index parsed = XML_GetCurrentByteIndex(parser);
      const unsigned long long held =
          parsed < 0 ? fed : fed - static_cast<unsigned long long>(parsed);
      size_t block = kChunk;
      if (held > block) {
        if (held > static_cast<unsigned long long>(INT_MAX / 2)) {
          rc = TAV_MSG_NO_MEMORY;
          break;
        }
        block = static_cast<size_t>(held);
      }
      void* buffer = XML_GetBuffer(parser, static_cast<int>(block));
      if (buffer == nullptr) {
        rc = TAV_MSG_NO_MEMORY;
        break;
      }
      errno = 0;
      const size_t n = fread(buffer, 1, block, file.file);
      if (ferror(file.file)) {
        // What follows the failure is unknown: a variable defined there
        // could change the document root. Nothing of the file is used.
        const int error = errno != 0 ? errno : EIO;
        char reason[128];
        TAV_REPORT(
            TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_OPEN, file.path,
            tav_file_failure_text(error, true, 0, reason, sizeof reason));
        *verdict = TavServerXmlVerdict::kUnreadable;
        if (!tav_file_failure_is_own(error)) {
          rc = tav_file_failure_result(error);
        } else {
          tav_note_unread_file(file.path, reason);
        }
        break;
      }
      fed += n;
      done = n < block;
      if (XML_ParseBuffer(parser, static_cast<int>(n), done) != XML_STATUS_OK) {
        if (reader.status() != 0) {
          rc = reader.status();
        } else if (XML_GetErrorCode(parser) == XML_ERROR_NO_MEMORY) {
          // Says nothing about the file; another instance must not answer
          // for a name it may define.
          rc = TAV_MSG_NO_MEMORY;
        } else if (reader.stopped()) {
          *verdict = TavServerXmlVerdict::kRead;
        } else if (reader.declined()) {
          *verdict = TavServerXmlVerdict::kDeclined;
        } else if (!reader.rootSeen() && !holdsLayoutMarks(file.file, &rc)) {
          // No XML before its root, and nothing of a layout: for the next
          // reader to look at.
          *verdict = TavServerXmlVerdict::kDeclined;
        } else if (rc == 0) {
          report(file, parser, XML_ErrorString(XML_GetErrorCode(parser)));
        }
        break;
      }
      if (done) {
        *verdict = reader.servers() > 0 ? TavServerXmlVerdict::kRead
                                        : TavServerXmlVerdict::kUnknown;
        if (reader.kept()) rc = reader.takeKept();
      }
    }
  }
  XML_ParserFree(parser);
  return rc;
}

}  // namespace

uint32_t tav_server_xml_holds(FILE* file, const char* const* texts, int count,
                              bool* found) {
  // Blocks overlap by the longest text less one byte, so a text across
  // two blocks is seen.
  size_t overlap = 0;
  for (int i = 0; i < count; ++i) {
    found[i] = false;
    const size_t n = strlen(texts[i]);
    if (n > overlap + 1) overlap = n - 1;
  }
  TavByteBuffer block;
  if (!block.reserve(kChunk + overlap)) return TAV_MSG_NO_MEMORY;
  size_t kept = 0;
  for (;;) {
    errno = 0;
    const size_t n = fread(block.data() + kept, 1, kChunk, file);
    if (ferror(file))
      return tav_file_failure_result(errno != 0 ? errno : EIO);
    const size_t size = kept + n;
    for (int i = 0; i < count; ++i) {
      if (!found[i] &&
          memmem(block.data(), size, texts[i], strlen(texts[i])) != nullptr)
        found[i] = true;
    }
    if (n < kChunk) return 0;
    kept = overlap < size ? overlap : size;
    memmove(block.data(), block.data() + size - kept, kept);
  }
}

uint32_t tav_v7_read(const TavServerXml& file, const TavVsVisitor& visitor,
                     TavServerXmlVerdict* verdict) {
  TavVariableScope serverVariables;
  if (!visitor.every) {
    return readFile(file, visitor, Pass::kKeep, &serverVariables, verdict);
  }
  // Every server resolved at its end needs every <server> variable first;
  // reading the file twice keeps memory to one server's record.
  const uint32_t rc =
      readFile(file, visitor, Pass::kVariables, &serverVariables, verdict);
  if (rc != 0 || *verdict != TavServerXmlVerdict::kRead) return rc;
  rewind(file.file);
  return readFile(file, visitor, Pass::kTakeEach, &serverVariables, verdict);
}
