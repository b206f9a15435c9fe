#include "server_xml_v7.h"

#include <errno.h>
#include <string.h>

#include <expat.h>

#include <kzsvc/tav_messages.h>
#include <quorvel/tav_string.h>

#include "tav_byte_buffer.h"
#include "tav_host_match.h"
#include "tav_line_reader.h"
#include "tav_path_check.h"
#include "tav_report.h"

namespace {

// Bytes handed to the parser at a time: memory stays this size whatever
// the file's.
constexpr int kChunk = 64 * 1024;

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

// <variable> definitions as "name\0value\0" pairs, in file order.
class Variables {
 public:
  [[nodiscard]] bool add(const Text& name, const Text& value) {
    return list_.appendWithNul(name.data(), name.size()) &&
           list_.appendWithNul(value.data(), value.size());
  }
  void clear() { list_.clear(); }
  void swap(Variables& other) { list_.swap(other.list_); }
  // The value of the last definition of the name, or null.
  const char* find(const char* name, size_t n) const {
    const char* found = nullptr;
    const char* p = list_.data();
    const char* end = p + list_.size();
    while (p < end) {
      const char* value = p + strlen(p) + 1;
      if (strlen(p) == n && memcmp(p, name, n) == 0) found = value;
      p = value + strlen(value) + 1;
    }
    return found;
  }

 private:
  Text list_;
};

// What the file says about one virtual server, before it is resolved.
struct VirtualServer {
  Text name;
  Text documentRoot;
  Text objectFile;
  Text hosts;  // each followed by a NUL
  Variables variables;
  bool hostMatches = false;
  unsigned line = 0;

  void clear() {
    name.clear();
    documentRoot.clear();
    objectFile.clear();
    hosts.clear();
    variables.clear();
    hostMatches = false;
    line = 0;
  }
  void swap(VirtualServer& other) {
    name.swap(other.name);
    documentRoot.swap(other.documentRoot);
    objectFile.swap(other.objectFile);
    hosts.swap(other.hosts);
    variables.swap(other.variables);
    const bool h = hostMatches;
    hostMatches = other.hostMatches;
    other.hostMatches = h;
    const unsigned l = line;
    line = other.line;
    other.line = l;
  }
};

// The elements that matter, by where they stand.
enum class Element : unsigned char {
  kOther,
  kServer,          // the root
  kServerVariable,  // server/variable
  kVirtualServer,   // server/virtual-server
  kVsVariable,      // server/virtual-server/variable
  kVariableName,    // .../variable/name
  kVariableValue,   // .../variable/value
  kVsName,          // server/virtual-server/name
  kVsHost,          // server/virtual-server/host
  kVsDocumentRoot,  // server/virtual-server/document-root
  kVsObjectFile,    // server/virtual-server/object-file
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
    case Element::kVsObjectFile: return true;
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
         const TavVsVisitor& visitor, Pass pass, Variables* serverVariables)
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
  // Not this layout: another root element, or no root before the file
  // stopped being XML.
  bool declined() const { return declined_ || !rootSeen_; }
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
      current_.line = static_cast<unsigned>(XML_GetCurrentLineNumber(parser_));
    } else if (e == Element::kServerVariable || e == Element::kVsVariable) {
      variableName_.clear();
      variableValue_.clear();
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
        if (variableName_.size() > 0 && pass_ != Pass::kTakeEach)
          ok = serverVariables_.add(variableName_, variableValue_);
        break;
      case Element::kVsVariable:
        if (variableName_.size() > 0)
          ok = current_.variables.add(variableName_, variableValue_);
        break;
      case Element::kVsName:
        ok = current_.name.set(text_.data(), text_.size());
        break;
      case Element::kVsHost:
        if (!current_.hostMatches && visitor_.wanted != nullptr &&
            tav_host_matches(text_.data(), text_.size(), visitor_.wanted,
                             TavHostCase::kIgnoreAsciiCase)) {
          current_.hostMatches = true;
        }
        ok = current_.hosts.appendWithNul(text_.data(), text_.size());
        break;
      case Element::kVsDocumentRoot:
        ok = current_.documentRoot.set(text_.data(), text_.size());
        break;
      case Element::kVsObjectFile:
        ok = current_.objectFile.set(text_.data(), text_.size());
        break;
      case Element::kVirtualServer: endVirtualServer(); break;
      default: break;
    }
    if (!ok) fail(TAV_MSG_NO_MEMORY);
  }

  void endVirtualServer() {
    ++servers_;
    if (pass_ == Pass::kVariables) return;
    const TavVirtualServer seen = {
        current_.name.data(),        matchOf(current_),    nullptr, nullptr,
        {file_.path, current_.line}, current_.hosts.data()};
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
    return vs.hostMatches ? TavVsMatch::kHost : TavVsMatch::kNone;
  }

  // Resolves `vs` with the variables known now and hands it to the
  // visitor.
  uint32_t take(const VirtualServer& vs);
  uint32_t expand(const VirtualServer& vs, const char* text, Text* out) const;
  const char* lookup(const VirtualServer& vs, const char* name, size_t n) const;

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
  Variables& serverVariables_;
  VirtualServer current_;
  VirtualServer keptServer_;
  bool kept_ = false;
  bool rootSeen_ = false;
  bool declined_ = false;
  bool stopped_ = false;
  unsigned servers_ = 0;
  uint32_t status_ = 0;
};

bool isNameStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool isNameChar(char c) { return isNameStart(c) || (c >= '0' && c <= '9'); }

const char* Reader::lookup(const VirtualServer& vs, const char* name,
                           size_t n) const {
  if (n == 2 && memcmp(name, "id", 2) == 0) return vs.name.data();
  const char* value = vs.variables.find(name, n);
  return value != nullptr ? value : serverVariables_.find(name, n);
}

// $NAME and ${NAME}; anything that names no variable stays as written.
uint32_t Reader::expand(const VirtualServer& vs, const char* text,
                        Text* out) const {
  out->clear();
  const char* p = text;
  while (*p != 0) {
    const char* dollar = strchr(p, '$');
    if (dollar == nullptr) dollar = p + strlen(p);
    if (!out->append(p, static_cast<size_t>(dollar - p)))
      return TAV_MSG_NO_MEMORY;
    if (*dollar == 0) break;
    const bool braced = dollar[1] == '{';
    const char* name = dollar + (braced ? 2 : 1);
    const char* end = name;
    if (isNameStart(*end)) {
      while (isNameChar(*end)) ++end;
    }
    const char* value = nullptr;
    const char* after = end;
    if (end > name && (!braced || *end == '}')) {
      value = lookup(vs, name, static_cast<size_t>(end - name));
      if (braced) after = end + 1;
    }
    if (value != nullptr) {
      if (!out->append(value, strlen(value))) return TAV_MSG_NO_MEMORY;
      p = after;
    } else {
      // Not a reference: the "$" is a plain character.
      if (!out->append("$", 1)) return TAV_MSG_NO_MEMORY;
      p = dollar + 1;
    }
  }
  return 0;
}

uint32_t Reader::take(const VirtualServer& vs) {
  Text expanded;
  uint32_t rc = expand(vs,
                       vs.documentRoot.size() > 0 ? vs.documentRoot.data()
                                                  : kDefaultDocumentRoot,
                       &expanded);
  if (rc != 0) return rc;
  TavLCPString documentRoot;
  rc = tav_clean_path(file_.configDir, expanded.data(), &documentRoot);
  if (rc != 0) return rc;
  const char* objectName =
      vs.objectFile.size() > 0 ? vs.objectFile.data() : kDefaultObjectFile;
  TavLCPString objectFile;
  if (objectName[0] != '/' &&
      (!objectFile.set(file_.configDir) || !objectFile.append("/"))) {
    return TAV_MSG_NO_MEMORY;
  }
  if (!objectFile.append(objectName)) return TAV_MSG_NO_MEMORY;
  const TavVirtualServer server = {vs.name.data(),         matchOf(vs),
                                   documentRoot.getData(), objectFile.getData(),
                                   {file_.path, vs.line},  vs.hosts.data()};
  return visitor_.take(visitor_.context, server, &stopped_);
}

void report(const TavServerXml& file, XML_Parser parser, const char* reason) {
  TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_XML_MALFORMED, file.path,
             static_cast<int>(XML_GetCurrentLineNumber(parser)), reason);
}

// One reading of the file from where it stands, as `pass` says.
uint32_t readFile(const TavServerXml& file, const TavVsVisitor& visitor,
                  Pass pass, Variables* serverVariables,
                  TavServerXmlVerdict* verdict) {
  *verdict = TavServerXmlVerdict::kMalformed;
  XML_Parser parser = XML_ParserCreate(nullptr);
  if (parser == nullptr) return TAV_MSG_NO_MEMORY;
  uint32_t rc = 0;
  {
    Reader reader(parser, file, visitor, pass, serverVariables);
    bool done = false;
    while (!done) {
      void* buffer = XML_GetBuffer(parser, kChunk);
      if (buffer == nullptr) {
        rc = TAV_MSG_NO_MEMORY;
        break;
      }
      errno = 0;
      const size_t n = fread(buffer, 1, kChunk, file.file);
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
      done = n < static_cast<size_t>(kChunk);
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
        } else {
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

uint32_t tav_v7_read(const TavServerXml& file, const TavVsVisitor& visitor,
                     TavServerXmlVerdict* verdict) {
  Variables serverVariables;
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
