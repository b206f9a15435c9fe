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
  const char* vsStart = nullptr;      // <VS id=
  const char* nameDocroot = nullptr;  // name="docroot"
  const char* attrDocroot = nullptr;  // " docroot=" (with its blank)
};

const char kVsClass[] = "<VSCLASS";
const char kVsEnd[] = "</VS>";
const char kVsClassEnd[] = "</VSCLASS>";
const char kVsStart[] = "<VS id=";
const char kNameDocroot[] = "name=\"docroot\"";
const char kAttrDocroot[] = " docroot=";
const char kObjectFile[] = "objectfile=\"";
const char kValue[] = " value=";

template <size_t N>
bool startsWith(const char* at, const char (&marker)[N]) {
  return strncmp(at, marker, N - 1) == 0;
}

template <size_t N>
void note(const char* at, const char (&marker)[N], const char** first) {
  if (*first == nullptr && startsWith(at, marker)) *first = at;
}

// Every marker in one pass over the line: each begins with '<', 'n' or a
// blank, so only those bytes are looked at more closely.
void findMarkersInBytes(const char* line, Markers* m) {
  for (const char* p = line; (p = strpbrk(p, "< n")) != nullptr; ++p) {
    switch (*p) {
      case '<':
        if (p[1] == 'V') {
          note(p, kVsClass, &m->vsClass);
          note(p, kVsStart, &m->vsStart);
        } else if (p[1] == '/') {
          note(p, kVsEnd, &m->vsEnd);
          note(p, kVsClassEnd, &m->vsClassEnd);
        }
        break;
      case 'n': note(p, kNameDocroot, &m->nameDocroot); break;
      default: note(p, kAttrDocroot, &m->attrDocroot); break;
    }
  }
}

// In a code page whose characters may hold ASCII bytes past their first, a
// marker counts only where a character starts, which only the code-page
// search can tell.
void findMarkersInCharacters(const char* line, Markers* m) {
  m->vsClass = tav_find_text(line, kVsClass);
  m->vsEnd = tav_find_text(line, kVsEnd);
  m->vsClassEnd = tav_find_text(line, kVsClassEnd);
  m->vsStart = tav_find_text(line, kVsStart);
  m->nameDocroot = tav_find_text(line, kNameDocroot);
  m->attrDocroot = tav_find_text(line, kAttrDocroot);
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

// A document root written either as <PROPERTY name="docroot" value="..."/>
// or as a docroot="..." attribute; `marker` is where the line named it.
void takeDocumentRoot(TavVsScan* scan, const char* marker) {
  const char* value = tav_find_text(marker, kValue);
  TavLCPString* root =
      scan->insideVs ? &scan->vsDocumentRoot : &scan->classDocumentRoot;
  takeQuoted(value != nullptr ? value : marker, root, &scan->status);
}

void startVs(TavVsScan* scan, const char* marker) {
  scan->insideVs = true;
  scan->vsStarted = true;
  scan->layoutSeen = true;
  // Each VS starts without a document root: one it does not name itself
  // comes from its class at </VS>, never from an earlier VS.
  scan->vsDocumentRoot.reset();
  scan->vsName.reset();
  const char* open = strchr(marker, '"');
  if (open == nullptr) return;
  const char* close = strchr(open + 1, '"');
  if (close == nullptr) return;
  const size_t n = static_cast<size_t>(close - open - 1);
  if (!scan->vsName.set(open + 1, static_cast<int>(n))) {
    scan->status = TAV_MSG_NO_MEMORY;
  }
  if (scan->serverName != nullptr && n == strlen(scan->serverName) &&
      memcmp(open + 1, scan->serverName, n) == 0) {
    scan->matched = true;
  }
}

// Hands the VS that just ended (`ended`; or, at the end of the file, the
// wanted one that never ended) to the visitor. What it is handed is what
// the rules would give, at this point, were it the wanted one; so a report
// of every VS shows what a listing of each would use.
uint32_t offer(const TavVsScan& scan, const TavServerXml& where, long vsLine,
               bool ended, const TavVsVisitor& visitor, bool* stop) {
  TavVirtualServer server = {
      scan.vsName.getData(),
      scan.matched ? TavVsMatch::kName : TavVsMatch::kNone,
      nullptr,
      nullptr,
      {where.path, static_cast<unsigned>(vsLine)},
      nullptr};
  if (!visitor.consider(visitor.context, server)) return 0;
  TavLCPString objectFile;
  if (scan.objectFileName.getLen() != 0 &&
      (!objectFile.set(where.configDir) || !objectFile.append("/") ||
       !objectFile.append(scan.objectFileName))) {
    return TAV_MSG_NO_MEMORY;
  }
  // At its </VS> a VS without a document root of its own takes its
  // class's (the rules do that for the wanted one); one the file ends
  // inside does not.
  const TavLCPString& root = ended && scan.vsDocumentRoot.getLen() == 0
                                 ? scan.classDocumentRoot
                                 : scan.vsDocumentRoot;
  server.documentRoot = root.getData();
  server.objectFile = objectFile.getData();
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
    wantedEnded = tav_vs_scan_line(scan, line);
    if (scan->vsStarted) vsLine = reader.lineNumber();
    if (scan->vsEnded && visitor != nullptr)
      rc = offer(*scan, *where, vsLine, true, *visitor, &stop);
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
  if (rc == 0 && scan->status == 0 && visitor != nullptr && !stop &&
      !wantedEnded && scan->matched) {
    rc = offer(*scan, *where, vsLine, false, *visitor, &stop);
  }
  return rc != 0 ? rc : scan->status;
}

}  // namespace

void tav_vs_begin_file(TavVsScan* scan) {
  scan->objectFileName.reset();
  scan->vsDocumentRoot.reset();
  scan->classDocumentRoot.reset();
  scan->vsName.reset();
  scan->insideVs = false;
  scan->matched = false;
  scan->vsStarted = false;
  scan->vsEnded = false;
  scan->layoutSeen = false;
}

bool tav_vs_scan_line(TavVsScan* scan, const char* line) {
  scan->vsStarted = false;
  scan->vsEnded = false;
  Markers m;
  if (tav_byte_search_exact()) {
    findMarkersInBytes(line, &m);
  } else {
    findMarkersInCharacters(line, &m);
  }
  if (m.vsClass != nullptr) {
    // A class start line is only ever read for its object file, even when
    // it carries other markers too.
    scan->layoutSeen = true;
    const char* at = tav_find_text(m.vsClass, kObjectFile);
    if (at != nullptr) {
      at += sizeof kObjectFile - 1;
      const char* close = strchr(at, '"');
      if (close != nullptr &&
          !scan->objectFileName.set(at, static_cast<int>(close - at))) {
        scan->status = TAV_MSG_NO_MEMORY;
      }
    }
    return false;
  }
  if (m.vsEnd != nullptr) {
    scan->insideVs = false;
    scan->vsEnded = true;
    if (!scan->matched) return false;
    if (scan->vsDocumentRoot.getLen() == 0 &&
        !scan->vsDocumentRoot.set(scan->classDocumentRoot)) {
      scan->status = TAV_MSG_NO_MEMORY;
    }
    return true;
  }
  if (m.vsClassEnd != nullptr) {
    scan->objectFileName.reset();
    // The next class must not inherit this one's document root.
    scan->classDocumentRoot.reset();
    return false;
  }
  const char* docroot =
      m.nameDocroot != nullptr ? m.nameDocroot : m.attrDocroot;
  // A VS start line is read as such first: a docroot attribute after its
  // marker is then that VS's own document root, not its class's.
  if (docroot != nullptr && (m.vsStart == nullptr || docroot < m.vsStart)) {
    takeDocumentRoot(scan, docroot);
    docroot = nullptr;
  }
  if (m.vsStart != nullptr) startVs(scan, m.vsStart);
  if (docroot != nullptr) takeDocumentRoot(scan, docroot);
  return false;
}

uint32_t tav_vs_scan_file(TavVsScan* scan, FILE* file) {
  bool unreadable = false;
  const uint32_t rc = scanFile(scan, file, nullptr, nullptr, &unreadable);
  return rc == 0 && unreadable ? static_cast<uint32_t>(TAV_MSG_NOT_FOUND) : rc;
}

bool tav_vs_qualifies(const TavVsScan& scan) {
  return scan.matched && scan.objectFileName.getLen() != 0;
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
