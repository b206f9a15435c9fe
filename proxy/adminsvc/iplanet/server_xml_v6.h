// The 6.x layout of server.xml: <VSCLASS objectfile="..."> elements holding
// <VS id="..."> elements, read line by line for a handful of text markers.
//
//   <VSCLASS id="vsclass1" objectfile="obj.conf">
//     <PROPERTY name="docroot" value="/srv/class"/>
//     <VS id="shop" connections="ls1">
//       <PROPERTY name="docroot" value="/srv/shop"/>
//     </VS>
//   </VSCLASS>
//
// A virtual server is found by its id, compared exactly. Its document root
// is its own (a PROPERTY named docroot, or a docroot attribute, also on its
// <VS id=...> line) or else its class's; its object file is the objectfile
// of its class's start line, in the instance's config directory.
//
// Kept on purpose: these are line rules, not an XML parser; the 6.x server
// writes one element per line. The first rule that fits a line applies (see
// tav_vs_scan_line), so a line holding two elements is read for one of
// them, and an element split over lines is not seen.
#ifndef PROXY_ADMINSVC_IPLANET_SERVER_XML_V6_H
#define PROXY_ADMINSVC_IPLANET_SERVER_XML_V6_H

#include <stdint.h>
#include <stdio.h>

#include <quorvel/tav_string.h>

#include "virtual_server.h"

// The layout reader (see virtual_server.h). Every <VS> is considered at its
// </VS>; the requested one (by id) is taken there, and the file is read no
// further, so that its class's </VSCLASS> cannot empty the object file. A
// requested server whose file ends before its </VS> is taken at the end of
// the file, without its class's document root. Any other VS a visitor
// takes comes with what the rules would give it there were it the
// requested one: its own document root or else its class's, and its
// class's object file. The verdict is kUnknown when no line holds
// "<VSCLASS" or "<VS id="; kUnreadable when the reading fails part way for
// a reason of its own (reported, 0x35e1e0e9 with the reason; what the
// visitor has taken so far it keeps, but the requested server is taken
// only at its </VS>, so a listing takes nothing of such a file).
[[nodiscard]] uint32_t tav_v6_read(const TavServerXml& file,
                                   const TavVsVisitor& visitor,
                                   TavServerXmlVerdict* verdict);

// What the rules remember while they read one file. Exposed so that the
// rules for one line can be driven line by line.
struct TavVsScan {
  explicit TavVsScan(const char* wanted) : serverName(wanted) {}

  const char* serverName;          // the wanted <VS id="...">; null: none
  TavLCPString objectFileName;     // objectfile of the open VSCLASS
  TavLCPString vsDocumentRoot;     // last document root inside a VS
  TavLCPString classDocumentRoot;  // last document root outside any VS
  TavLCPString vsName;             // id of the VS last started
  bool insideVs = false;           // between <VS id= and </VS>
  bool matched = false;            // the wanted VS started in this file
  bool vsStarted = false;          // the line just read started a VS
  bool vsEnded = false;            // the line just read ended a VS
  bool layoutSeen = false;         // a <VSCLASS or <VS id= line was read
  uint32_t status = 0;             // TAV_MSG_NO_MEMORY once a value was lost
};

// Forgets everything a previous file left, so that nothing of one instance
// (object-file name, document roots, flags) leaks into the next.
void tav_vs_begin_file(TavVsScan* scan);

// Applies the first rule that fits `line` (one whole line without its
// ending), in this order:
//   1. "<VSCLASS": the class's objectfile="..." (nothing else of the line)
//   2. "</VS>": the VS ends; the wanted one takes its class's document
//      root when it has none of its own
//   3. "</VSCLASS>": the object file and the class document root end
//   4. "<VS id=": a VS starts (its id, whether it is the wanted one), and a
//      document root after the marker on the same line is its own
//   5. name="docroot" or " docroot=": a document root, the VS's inside a
//      VS, else the class's
// Returns true when the wanted VS ended on this line, so that the rest of
// the file must not be read.
bool tav_vs_scan_line(TavVsScan* scan, const char* line);

// Reads `file` from where it stands through tav_vs_scan_line, after
// tav_vs_begin_file, up to the end of the wanted VS. 0, or
// TAV_MSG_NO_MEMORY; a file whose reading fails is reported
// (0x35e1e0e9 with the reason) and gives TAV_MSG_NOT_FOUND.
[[nodiscard]] uint32_t tav_vs_scan_file(TavVsScan* scan, FILE* file);

// True when the file just read defines the wanted server inside a class
// that names an object file.
bool tav_vs_qualifies(const TavVsScan& scan);

#endif  // PROXY_ADMINSVC_IPLANET_SERVER_XML_V6_H
