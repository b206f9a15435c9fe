// Finding a virtual server among the server instances of an install
// directory.
//
// Every entry of the install directory ("." and ".." too) is tried as a
// server instance whose configuration is <entry>/config/server.xml. The
// file is read line by line for a handful of text markers; it is not parsed
// as XML. The first instance, in directory order, whose file holds a
// <VS id="NAME"> element inside a <VSCLASS objectfile="..."> element gives
// the object file and the virtual server's document root.
//
// Kept on purpose: these are line rules for the 6.x layout, which writes
// one element per line. The first rule that fits a line applies (see
// tav_vs_scan_line), so a line holding two elements is read for one of
// them, and an element split over lines is not seen.
#ifndef PROXY_ADMINSVC_IPLANET_VS_DISCOVERY_H
#define PROXY_ADMINSVC_IPLANET_VS_DISCOVERY_H

#include <stdint.h>
#include <stdio.h>

#include <quorvel/tav_string.h>

// 0 with `object_file` set to <install dir>/<entry>/config/<objectfile> and
// `document_root` to the virtual server's document root as written.
// Otherwise a code, both strings unchanged: the install-directory lookup's
// own code; TAV_MSG_NOT_FOUND when the install directory cannot be opened
// (0x35e1e0e7 on the run's channel) or no instance defines the server with
// an object file and a document root (0x35e1e19e on the run's channel);
// TAV_MSG_NO_MEMORY when a line or a result cannot be held.
[[nodiscard]] uint32_t tav_locate_config_details(const char* server_name,
                                                 TavLCPString* object_file,
                                                 TavLCPString* document_root);

// What the walk remembers while it reads server.xml files. Exposed so that
// the rules for one line can be driven line by line.
struct TavVsScan {
  explicit TavVsScan(const char* wanted) : serverName(wanted) {}

  const char* serverName;          // the wanted <VS id="...">
  TavLCPString objectFileName;     // objectfile of the open VSCLASS
  TavLCPString vsDocumentRoot;     // last document root inside a VS
  TavLCPString classDocumentRoot;  // last document root outside any VS
  bool insideVs = false;           // between <VS id= and </VS>
  bool matched = false;            // the wanted VS started in this file
  uint32_t status = 0;             // TAV_MSG_NO_MEMORY once a value was lost
};

// Forgets everything a previous file left, so that nothing of one instance
// (object-file name, document roots, flags) leaks into the next.
void tav_vs_begin_file(TavVsScan* scan);

// Applies the first rule that fits `line` (one whole line without its
// ending). Returns true when the wanted VS ended on this line, so that the
// rest of the file must not be read: its </VSCLASS> would empty the
// object-file name.
bool tav_vs_scan_line(TavVsScan* scan, const char* line);

// Reads `file` from where it stands through tav_vs_scan_line, after
// tav_vs_begin_file. 0, or TAV_MSG_NO_MEMORY. A read error ends the file.
[[nodiscard]] uint32_t tav_vs_scan_file(TavVsScan* scan, FILE* file);

// True when the file just read defines the wanted server inside a class
// that names an object file: the walk stops there.
bool tav_vs_qualifies(const TavVsScan& scan);

#endif  // PROXY_ADMINSVC_IPLANET_VS_DISCOVERY_H
