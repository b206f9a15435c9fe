#include "server_xml_v6.h"

#include <stdio.h>
#include <string.h>

#include <kzsvc/tav_messages.h>

#include "tav_line_reader.h"
#include "tav_local_text.h"
#include "tav_report.h"

namespace {

// Where the markers of the rules first stand in a line (null: absent).
struct Markers {
  const char* vsClass = nullptr;      // <VSCLASS
  const char* vsEnd = nullptr;        // </VS>
  const char* vsClassEnd = nullptr;   // </VSCLASS>
  const char* vsStart = nullptr;      // <VS and a blank
  const char* nameDocroot = nullptr;  // name="docroot"
  const char* attrDocroot = nullptr;  // " docroot=" (with its blank)
  const char* vars = nullptr;         // <VARS and a blank
  const char* property = nullptr;     // <PROPERTY and a blank
};

const char kVsClass[] = "<VSCLASS";
const char kVsEnd[] = "</VS>";
const char kVsClassEnd[] = "</VSCLASS>";
const char kVs[] = "<VS";
const char kNameDocroot[] = "name=\"docroot\"";
const char kAttrDocroot[] = " docroot=";
const char kVars[] = "<VARS";
const char kProperty[] = "<PROPERTY";
const char kValue[] = " value=";
const char kDocroot[] = "docroot";

template <size_t N>
bool startsWith(const char* at, const char (&marker)[N]) {
  return strncmp(at, marker, N - 1) == 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The marker of a start tag: its name, then a blank (or the end of the
// tag), so that "<VS" is not "<VSCLASS".
template <size_t N>
bool startsTag(const char* at, const char (&marker)[N]) {
  const char next = at[N - 1];
  return startsWith(at, marker) &&
         (isBlank(next) || next == '>' || next == '/' || next == 0);
}

template <size_t N>
void note(const char* at, const char (&marker)[N], const char** first) {
  if (*first == nullptr && startsWith(at, marker)) *first = at;
}

template <size_t N>
void noteTag(const char* at, const char (&marker)[N], const char** first) {
  if (*first == nullptr && startsTag(at, marker)) *first = at;
}

// Every marker in one pass over the line: each begins with '<', 'n' or a
// blank, so only those bytes are looked at more closely.
void findMarkersInBytes(const char* line, Markers* m) {
  for (const char* p = line; (p = strpbrk(p, "< n")) != nullptr; ++p) {
    switch (*p) {
      case '<':
        if (p[1] == 'V') {
          note(p, kVsClass, &m->vsClass);
          noteTag(p, kVs, &m->vsStart);
          noteTag(p, kVars, &m->vars);
        } else if (p[1] == '/') {
          note(p, kVsEnd, &m->vsEnd);
          note(p, kVsClassEnd, &m->vsClassEnd);
        } else if (p[1] == 'P') {
          noteTag(p, kProperty, &m->property);
        }
        break;
      case 'n': note(p, kNameDocroot, &m->nameDocroot); break;
      default: note(p, kAttrDocroot, &m->attrDocroot); break;
    }
  }
}

// The first place in `line` where `marker` begins a tag, as the code-page
// search finds it.
template <size_t N>
const char* findTag(const char* line, const char (&marker)[N]) {
  for (const char* at = tav_find_text(line, marker); at != nullptr;
       at = tav_find_text(at + 1, marker)) {
    if (startsTag(at, marker)) return at;
  }
  return nullptr;
}

// In a code page whose characters may hold ASCII bytes past their first, a
// marker counts only where a character starts, which only the code-page
// search can tell.
void findMarkersInCharacters(const char* line, Markers* m) {
  m->vsClass = tav_find_text(line, kVsClass);
  m->vsEnd = tav_find_text(line, kVsEnd);
  m->vsClassEnd = tav_find_text(line, kVsClassEnd);
  m->vsStart = findTag(line, kVs);
  m->nameDocroot = tav_find_text(line, kNameDocroot);
  m->attrDocroot = tav_find_text(line, kAttrDocroot);
  m->vars = findTag(line, kVars);
  m->property = findTag(line, kProperty);
}

// One attribute of a tag: name="value" (double quotes only, as the 6.x
// server writes them).
struct Attribute {
  const char* name;
  size_t nameLength;
  const char* value;
  size_t valueLength;
};

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
}

// The attributes of the tag whose name ends at `*at`, one at a time: false
// at the end of the tag (*closes set when it is "/>") or at anything that
// is no attribute.
bool nextAttribute(const char** at, Attribute* a, bool* closes) {
  const char* p = *at;
  while (isBlank(*p)) ++p;
  *closes = p[0] == '/' && p[1] == '>';
  const char* name = p;
  while (isNameChar(*p)) ++p;
  if (p == name) return false;
  a->name = name;
  a->nameLength = static_cast<size_t>(p - name);
  while (isBlank(*p)) ++p;
  if (*p != '=') return false;
  ++p;
  while (isBlank(*p)) ++p;
  if (*p != '"') return false;
  const char* close = strchr(p + 1, '"');
  if (close == nullptr) return false;
  a->value = p + 1;
  a->valueLength = static_cast<size_t>(close - p - 1);
  *at = close + 1;
  return true;
}

template <size_t N>
bool named(const Attribute& a, const char (&name)[N]) {
  return a.nameLength == N - 1 && memcmp(a.name, name, N - 1) == 0;
}

bool set(TavLCPString* out, const Attribute& a, uint32_t* status) {
  if (out->set(a.value, static_cast<int>(a.valueLength))) return true;
  *status = TAV_MSG_NO_MEMORY;
  return false;
}

// Sets `out` to the text between the first double quote at or after `from`
// and the next one. False (out unchanged) when either quote is missing.
bool takeQuoted(const char* from, TavLCPString* out, uint32_t* status) {
  const char* open = strchr(from, '"');
  if (open == nullptr) return false;
  const char* close = strchr(open + 1, '"');
  if (close == nullptr) return false;
  if (!out->set(open + 1, static_cast<int>(close - open - 1))) {
    *status = TAV_MSG_NO_MEMORY;
    return false;
  }
  return true;
}

// A variable defined at the level where the line stands.
void defineVariable(TavVsScan* scan, const char* name, size_t nameLength,
                    const char* value, size_t valueLength) {
  bool ok;
  if (scan->insideVs) {
    ok = scan->vsVariables.add(name, nameLength, value, valueLength);
  } else if (scan->insideClass) {
    ok = scan->classVariables.add(name, nameLength, value, valueLength);
  } else {
    ok =
        scan->serverVariables.define(name, nameLength, value, valueLength) == 0;
  }
  if (!ok) scan->status = TAV_MSG_NO_MEMORY;
}

// A document root written either as <PROPERTY name="docroot" value="..."/>
// or as a docroot="..." attribute; `marker` is where the line named it.
// It is the variable docroot of its level too.
void takeDocumentRoot(TavVsScan* scan, const char* marker, long line) {
  const char* value = tav_find_text(marker, kValue);
  TavLCPString* root =
      scan->insideVs ? &scan->vsDocumentRoot : &scan->classDocumentRoot;
  if (!takeQuoted(value != nullptr ? value : marker, root, &scan->status))
    return;
  (scan->insideVs ? scan->vsRootLine : scan->classRootLine) = line;
  defineVariable(scan, kDocroot, sizeof kDocroot - 1, root->getData(),
                 static_cast<size_t>(root->getLen()));
}

// The variables of a <VARS a="x" b="y"/> or <PROPERTY name="n" value="v"/>
// line; a docroot among them is the document-root rule's.
void takeVariables(TavVsScan* scan, const Markers& m) {
  bool closes;
  Attribute a;
  if (m.vars != nullptr) {
    const char* at = m.vars + sizeof kVars - 1;
    while (nextAttribute(&at, &a, &closes)) {
      if (!named(a, kDocroot))
        defineVariable(scan, a.name, a.nameLength, a.value, a.valueLength);
    }
  }
  if (m.property != nullptr) {
    const char* at = m.property + sizeof kProperty - 1;
    Attribute name = {nullptr, 0, nullptr, 0};
    Attribute value = {nullptr, 0, nullptr, 0};
    while (nextAttribute(&at, &a, &closes)) {
      if (named(a, "name")) name = a;
      if (named(a, "value")) value = a;
    }
    if (name.value != nullptr && value.value != nullptr &&
        !(name.valueLength == sizeof kDocroot - 1 &&
          memcmp(name.value, kDocroot, name.valueLength) == 0)) {
      defineVariable(scan, name.value, name.valueLength, value.value,
                     value.valueLength);
    }
  }
}

void endVs(TavVsScan* scan) {
  scan->insideVs = false;
  scan->vsEnded = true;
  if (scan->matched && scan->vsDocumentRoot.getLen() == 0 &&
      !scan->vsDocumentRoot.set(scan->classDocumentRoot)) {
    scan->status = TAV_MSG_NO_MEMORY;
  }
  if (scan->matched && scan->vsRootLine == 0)
    scan->vsRootLine = scan->classRootLine;
}

// A <VS ...> start line. Returns true when it ends at once (<VS .../>).
bool startVs(TavVsScan* scan, const char* marker) {
  scan->insideVs = true;
  scan->vsStarted = true;
  scan->layoutSeen = true;
  // Each VS starts without a document root, object file or variables of
  // its own: what it does not name itself comes from its class, never from
  // an earlier VS.
  scan->vsDocumentRoot.reset();
  scan->vsRootLine = 0;
  scan->vsName.reset();
  scan->vsObjectFile.reset();
  scan->vsRootObject.reset();
  scan->vsVariables.clear();
  const char* at = marker + sizeof kVs - 1;
  Attribute a;
  bool closes = false;
  bool hasId = false;
  while (nextAttribute(&at, &a, &closes)) {
    if (named(a, "id") && !hasId) {
      hasId = true;
      if (set(&scan->vsName, a, &scan->status) && scan->serverName != nullptr &&
          strcmp(scan->vsName.getData(), scan->serverName) == 0)
        scan->matched = true;
    } else if (named(a, "objectfile")) {
      set(&scan->vsObjectFile, a, &scan->status);
    } else if (named(a, "rootobject")) {
      set(&scan->vsRootObject, a, &scan->status);
    }
  }
  return closes;
}

void startClass(TavVsScan* scan, const char* marker) {
  scan->layoutSeen = true;
  scan->insideClass = true;
  const char* at = marker + sizeof kVsClass - 1;
  Attribute a;
  bool closes;
  while (nextAttribute(&at, &a, &closes)) {
    if (named(a, "objectfile")) {
      set(&scan->objectFileName, a, &scan->status);
    } else if (named(a, "rootobject")) {
      set(&scan->classRootObject, a, &scan->status);
    }
  }
}

// Hands the VS that just ended (`ended`; or, at the end of the file, the
// wanted one that never ended) to the visitor. What it is handed is what
// the rules would give, at this point, were it the wanted one; so a report
// of every VS shows what a listing of each would use.
uint32_t offer(TavVsScan& scan, const TavServerXml& where, long vsLine,
               bool ended, const TavVsVisitor& visitor, bool* stop) {
  TavVirtualServer server = {
      scan.vsName.getData(),
      scan.matched ? TavVsMatch::kName : TavVsMatch::kNone,
      nullptr,
      nullptr,
      {where.path, static_cast<unsigned>(vsLine)},
      nullptr};
  if (!visitor.consider(visitor.context, server)) return 0;
  const TavLCPString& name =
      scan.vsObjectFile.getLen() != 0 ? scan.vsObjectFile : scan.objectFileName;
  TavLCPString objectFile;
  if (name.getLen() != 0 &&
      ((name.getData()[0] != '/' &&
        (!objectFile.set(where.configDir) || !objectFile.append("/"))) ||
       !objectFile.append(name))) {
    return TAV_MSG_NO_MEMORY;
  }
  // At its end a VS without a document root of its own takes its class's
  // (the rules do that for the wanted one); one the file ends inside does
  // not.
  const bool own = scan.vsDocumentRoot.getLen() != 0 || !ended;
  const TavLCPString& root = own ? scan.vsDocumentRoot : scan.classDocumentRoot;
  server.documentRoot = root.getData();
  server.objectFile = objectFile.getData();
  server.rootOrigin = {
      where.path,
      static_cast<unsigned>(own ? scan.vsRootLine : scan.classRootLine)};
  const TavLCPString& rootObject = scan.vsRootObject.getLen() != 0
                                       ? scan.vsRootObject
                                       : scan.classRootObject;
  server.defaultObject =
      rootObject.getLen() != 0 ? rootObject.getData() : "default";
  // Its own variables before its class's before the server's; $id its id.
  TavVariableScope classVariables(&scan.serverVariables);
  TavVariableScope variables(&classVariables);
  uint32_t rc = scan.classVariables.defineIn(&classVariables);
  if (rc == 0) rc = scan.vsVariables.defineIn(&variables);
  if (rc == 0) rc = variables.define("id", scan.vsName.getData());
  if (rc != 0) return rc;
  server.variables = &variables;
  server.syntax = TavVarSyntax::kIplanet6;
  server.configDir = where.configDir;
  return visitor.take(visitor.context, server, stop);
}

// The loop of tav_vs_scan_file and tav_v6_read; hands each VS to `visitor`
// when there is one. A file whose reading fails is reported and sets
// *unreadable: what the rules gathered of it is not taken.
uint32_t scanFile(TavVsScan* scan, FILE* file, const TavServerXml* where,
                  const TavVsVisitor* visitor, bool* unreadable) {
  tav_vs_begin_file(scan);
  TavLineReader reader(file, where != nullptr ? where->path : "server.xml");
  const char* line;
  long vsLine = 0;
  bool wantedEnded = false;
  uint32_t rc = 0;
  bool stop = false;
  while (rc == 0 && !stop && !wantedEnded &&
         (line = reader.next()) != nullptr) {
    // A line that ends one VS by starting the next is read twice.
    do {
      wantedEnded = tav_vs_scan_line(scan, line, reader.lineNumber());
      if (scan->vsStarted) vsLine = reader.lineNumber();
      if (scan->vsEnded && visitor != nullptr)
        rc = offer(*scan, *where, vsLine, true, *visitor, &stop);
    } while (scan->lineAgain && !wantedEnded && rc == 0 && !stop);
  }
  if (reader.status() != 0) {
    if (!reader.fileFailed()) return reader.status();
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_CONFIG_OPEN,
               reader.path(), reader.failure());
    if (reader.failureIsOwn())
      tav_note_unread_file(reader.path(), reader.failure());
    *unreadable = true;
    return reader.failureIsOwn() ? 0u : reader.status();
  }
  // A VS the file ends inside is taken as the wanted one; a report (no name
  // wanted) is offered it as well, so that it shows what a listing takes.
  if (rc == 0 && scan->status == 0 && visitor != nullptr && !stop &&
      !wantedEnded &&
      (scan->matched || (visitor->wanted == nullptr && scan->insideVs))) {
    rc = offer(*scan, *where, vsLine, false, *visitor, &stop);
  }
  return rc != 0 ? rc : scan->status;
}

}  // namespace

void tav_vs_begin_file(TavVsScan* scan) {
  scan->objectFileName.reset();
  scan->classRootObject.reset();
  scan->vsObjectFile.reset();
  scan->vsRootObject.reset();
  scan->vsDocumentRoot.reset();
  scan->classDocumentRoot.reset();
  scan->vsRootLine = 0;
  scan->classRootLine = 0;
  scan->vsName.reset();
  scan->vsVariables.clear();
  scan->classVariables.clear();
  scan->serverVariables.clear();
  scan->insideClass = false;
  scan->insideVs = false;
  scan->matched = false;
  scan->vsStarted = false;
  scan->vsEnded = false;
  scan->lineAgain = false;
  scan->layoutSeen = false;
}

bool tav_vs_scan_line(TavVsScan* scan, const char* line, long number) {
  scan->vsStarted = false;
  scan->vsEnded = false;
  scan->lineAgain = false;
  Markers m;
  if (tav_byte_search_exact()) {
    findMarkersInBytes(line, &m);
  } else {
    findMarkersInCharacters(line, &m);
  }
  if (m.vsClass != nullptr) {
    // A class start line is only ever read for what its start tag says,
    // even when it carries other markers too.
    startClass(scan, m.vsClass);
    return false;
  }
  if (m.vsEnd != nullptr) {
    endVs(scan);
    return scan->matched;
  }
  if (m.vsClassEnd != nullptr) {
    scan->insideClass = false;
    scan->objectFileName.reset();
    scan->classRootObject.reset();
    // The next class must not inherit this one's document root or
    // variables.
    scan->classDocumentRoot.reset();
    scan->classRootLine = 0;
    scan->classVariables.clear();
    return false;
  }
  const char* docroot =
      m.nameDocroot != nullptr ? m.nameDocroot : m.attrDocroot;
  if (m.vsStart != nullptr) {
    if (scan->insideVs) {
      // The VS before it was never closed: it ends here, as at its </VS>.
      endVs(scan);
      scan->lineAgain = !scan->matched;
      return scan->matched;
    }
    const bool closes = startVs(scan, m.vsStart);
    // Every document root of a VS start line is that VS's own.
    if (docroot != nullptr) takeDocumentRoot(scan, docroot, number);
    if (closes) {
      endVs(scan);
      return scan->matched;
    }
    return false;
  }
  if (docroot != nullptr) takeDocumentRoot(scan, docroot, number);
  // A <PROPERTY name="docroot" .../> line defines docroot alone, which the
  // document-root rule has taken.
  if (m.vars != nullptr ||
      (m.property != nullptr && m.nameDocroot == nullptr))
    takeVariables(scan, m);
  return false;
}

uint32_t tav_vs_scan_file(TavVsScan* scan, FILE* file) {
  bool unreadable = false;
  const uint32_t rc = scanFile(scan, file, nullptr, nullptr, &unreadable);
  return rc == 0 && unreadable ? static_cast<uint32_t>(TAV_MSG_NOT_FOUND) : rc;
}

bool tav_vs_qualifies(const TavVsScan& scan) {
  return scan.matched &&
         (scan.objectFileName.getLen() != 0 || scan.vsObjectFile.getLen() != 0);
}

uint32_t tav_v6_read(const TavServerXml& file, const TavVsVisitor& visitor,
                     TavServerXmlVerdict* verdict) {
  TavVsScan scan(visitor.wanted);
  bool unreadable = false;
  const uint32_t rc = scanFile(&scan, file.file, &file, &visitor, &unreadable);
  *verdict = unreadable        ? TavServerXmlVerdict::kUnreadable
             : scan.layoutSeen ? TavServerXmlVerdict::kRead
                               : TavServerXmlVerdict::kUnknown;
  return rc;
}
