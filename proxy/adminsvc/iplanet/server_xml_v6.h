// The 6.x layout of server.xml: <VSCLASS objectfile="..."> elements holding
// <VS id="..."> elements, read line by line for a handful of text markers.
//
//   <SERVER>
//     <VARS webroot="/srv/web"/>
//     <VSCLASS id="vsclass1" objectfile="obj.conf">
//       <VARS docroot="$webroot/$id" cgidir="$webroot/cgi/$id"/>
//       <VS connections="ls1" id="shop">
//         <PROPERTY name="docroot" value="/srv/shop"/>
//       </VS>
//       <VS id="blog" objectfile="blog-obj.conf"/>
//     </VSCLASS>
//   </SERVER>
//
// A virtual server is found by its id (wherever it stands among the
// attributes of its <VS> line), compared exactly. Its document root is its
// own (a PROPERTY named docroot, or a docroot attribute, also on its <VS>
// line) or else its class's; its object file is the objectfile of its own
// <VS> line (6.1) or else of its class's start line, in the instance's
// config directory; likewise its default object (rootobject, "default"
// when neither names one).
//
// Its variables, for the object file: every attribute of a <VARS> line and
// every <PROPERTY name="..." value="..."/> line, of its own (between its
// <VS> and </VS>), its class's (outside any VS) and the server's (outside
// any class), the nearer before the farther; a document root is the
// variable docroot of its level; $id is its id, which nothing overrides.
//
// Kept on purpose: these are line rules, not an XML parser; the 6.x server
// writes one element per line. The first rule that fits a line applies (see
// tav_vs_scan_line), so a line holding two elements is read for one of
// them, and an element split over lines is not seen. Values are taken as
// written, without XML's character references.
#ifndef PROXY_ADMINSVC_IPLANET_SERVER_XML_V6_H
#define PROXY_ADMINSVC_IPLANET_SERVER_XML_V6_H

#include <stdint.h>
#include <stdio.h>

#include <quorvel/tav_string.h>

#include "tav_variables.h"
#include "virtual_server.h"

// The layout reader (see virtual_server.h). Every <VS> is considered where
// it ends: at its </VS>, on its own line when it closes itself (<VS .../>),
// or at the next <VS> line when it is never closed. The requested one (by
// id) is taken there, and the file is read no further, so that its class's
// </VSCLASS> cannot empty the object file. A requested server whose file
// ends before its end is taken at the end of the file, without its class's
// document root. Any other VS a visitor takes comes with what the rules
// would give it there were it the requested one: its own document root or
// else its class's, and its own object file or else its class's. The
// verdict is kUnknown when no line holds "<VSCLASS" or a <VS> start;
// kUnreadable when the reading fails part way for a reason of its own
// (reported, 0x35e1e0e9 with the reason; what the visitor has taken so far
// it keeps, but the requested server is taken only at its end, so a
// listing takes nothing of such a file).
[[nodiscard]] uint32_t tav_v6_read(const TavServerXml& file,
                                   const TavVsVisitor& visitor,
                                   TavServerXmlVerdict* verdict);

// What the rules remember while they read one file. Exposed so that the
// rules for one line can be driven line by line.
struct TavVsScan {
  explicit TavVsScan(const char* wanted) : serverName(wanted) {}

  const char* serverName;          // the wanted <VS id="...">; null: none
  TavLCPString objectFileName;     // objectfile of the open VSCLASS
  TavLCPString classRootObject;    // rootobject of the open VSCLASS
  TavLCPString vsObjectFile;       // objectfile of the VS last started
  TavLCPString vsRootObject;       // rootobject of the VS last started
  TavLCPString vsDocumentRoot;     // last document root inside a VS
  TavLCPString classDocumentRoot;  // last document root outside any VS
  long vsRootLine = 0;             // where each was read (0: not read)
  long classRootLine = 0;
  TavLCPString vsName;             // id of the VS last started
  // Variables of the VS last started, of the open class, of the server.
  TavVariableList vsVariables;
  TavVariableList classVariables;
  TavVariableScope serverVariables;
  bool insideClass = false;        // between <VSCLASS and </VSCLASS>
  bool insideVs = false;           // between a <VS> start and its end
  bool matched = false;            // the wanted VS started in this file
  bool vsStarted = false;          // the line just read started a VS
  bool vsEnded = false;            // the line just read ended a VS
  // The line just read ended a VS that was never closed by starting the
  // next one: it is to be read again, for that start.
  bool lineAgain = false;
  bool layoutSeen = false;         // a <VSCLASS or <VS line was read
  uint32_t status = 0;             // TAV_MSG_NO_MEMORY once a value was lost
};

// Forgets everything a previous file left, so that nothing of one instance
// (object-file name, document roots, flags) leaks into the next.
void tav_vs_begin_file(TavVsScan* scan);

// Applies the first rule that fits `line` (one whole line without its
// ending), in this order:
//   1. "<VSCLASS": the class starts: its objectfile="..." and
//      rootobject="..." (nothing else of the line)
//   2. "</VS>": the VS ends; the wanted one takes its class's document
//      root when it has none of its own
//   3. "</VSCLASS>": the class ends: its object file, document root and
//      variables end
//   4. "<VS" and a blank: a VS starts (its id="...", wherever it stands,
//      whether it is the wanted one, its own objectfile and rootobject);
//      a document root on the line is its own; "/>" at the end of its tag
//      ends it on the same line. A VS still open ends first, as at its
//      </VS> (lineAgain is set, and the line is to be read again)
//   5. name="docroot" or " docroot=": a document root, the VS's inside a
//      VS, else the class's
// and besides, on a line holding "<VARS" or "<PROPERTY" (other than a
// VSCLASS or VS start line), the variables it defines.
// Returns true when the wanted VS ended on this line, so that the rest of
// the file must not be read.
// `number` is the line's number in its file (0: not known), for where a
// document root was read.
bool tav_vs_scan_line(TavVsScan* scan, const char* line, long number = 0);

// Reads `file` from where it stands through tav_vs_scan_line, after
// tav_vs_begin_file, up to the end of the wanted VS. 0, or
// TAV_MSG_NO_MEMORY; a file whose reading fails is reported
// (0x35e1e0e9 with the reason) and gives TAV_MSG_NOT_FOUND.
[[nodiscard]] uint32_t tav_vs_scan_file(TavVsScan* scan, FILE* file);

// True when the file just read defines the wanted server with an object
// file: its own, or that of the class it is in.
bool tav_vs_qualifies(const TavVsScan& scan);

#endif  // PROXY_ADMINSVC_IPLANET_SERVER_XML_V6_H
