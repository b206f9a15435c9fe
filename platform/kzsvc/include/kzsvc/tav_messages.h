// Message codes of the plug-in's catalogue. 0 is success; every other value
// names a catalogue entry. A process that ends with one of them as its exit
// status shows its low byte, so the support library's own codes all have
// distinct low bytes, none of them 0, 1, 2 or 12.
#ifndef KZSVC_TAV_MESSAGES_H
#define KZSVC_TAV_MESSAGES_H

#include <stdint.h>

enum : uint32_t {
  // Listing and program codes.
  TAV_MSG_NOT_FOUND = 0x35f02002,  // config/entry not found or unreadable
  TAV_MSG_NO_MEMORY = 0x35f0200c,  // memory exhausted
  TAV_MSG_ENTRY_UNREADABLE = 0x35f02005,  // %s path, %s error text, %d errno
  TAV_MSG_USAGE = 0x35f02124,             // %s program name
  TAV_MSG_DIR_NOT_FOUND = 0x35f02033,     // tav_opendir: no such path
  TAV_MSG_NOT_A_DIR = 0x35f02035,         // tav_opendir: not a directory
  // Why a listing is refused or fails, and a run's failure that no layer
  // below has reported. Records only: never an exit status.
  TAV_MSG_PATH_OUTSIDE = 0x35f02125,  // %s listing path, %s document root
  TAV_MSG_PATH_CLIMBS = 0x35f02126,   // %s listing path, %s document root
  TAV_MSG_PATH_MISSING = 0x35f02127,  // %s path listed, %s reason,
                                      // %s listing path
  TAV_MSG_RUN_FAILED = 0x35f02128,    // %s arguments, %x result,
                                      // %s its text

  // Configuration codes.
  TAV_MSG_OBJFILE_OPEN = 0x35e1e0e4,   // %s virtual server, %s object file,
                                       // %s reason
  TAV_MSG_NO_VHOST = 0x35e1e0e5,       // %s configuration path, %s name,
                                       // %s names known, %s files read
  TAV_MSG_DIR_OPEN = 0x35e1e0e7,       // %s path, %s status text, %x status
  TAV_MSG_CONFIG_OPEN = 0x35e1e0e9,    // %s configuration path, %s reason
  TAV_MSG_NO_STANZA = 0x35e1e0ea,      // %s stanza, %s path
  TAV_MSG_NO_KEY = 0x35e1e0eb,         // %s key, %s stanza, %s path
  TAV_MSG_STZ_NO_STATUS = 0x35e1e0ec,  // stanza or key missing, no status
  TAV_MSG_NO_VSERVER = 0x35e1e19e,     // %s virtual server, %s install dir,
                                       // %s instances read, %s servers
  TAV_MSG_XML_MALFORMED = 0x35e1e19f,  // %s file, %d line, %s reason
  TAV_MSG_VS_UNUSABLE = 0x35e1e1a0,    // %s virtual server, %s server.xml,
                                       // %d line, %s reason
  // What an Apache configuration includes, and its main file. Each names
  // the file and line of the Include.
  TAV_MSG_INCLUDE_MISSING = 0x35e1e0f0,   // %s file, %d line, %s argument
  TAV_MSG_INCLUDE_OPEN = 0x35e1e0f1,      // %s file, %d line, %s path,
                                          // %s reason
  TAV_MSG_INCLUDE_DEPTH = 0x35e1e0f2,     // %s file, %d line, %s path,
                                          // %d levels
  TAV_MSG_INCLUDE_LOOP = 0x35e1e0f3,      // %s file, %d line, %s path
  TAV_MSG_NO_APACHE_CONFIG = 0x35e1e0f4,  // %s, %s, %s the paths tried
  TAV_MSG_NO_DOCUMENT_ROOT = 0x35e1e0f5,  // %s name, %s configuration path

  // The support library's own failures (no arguments).
  TAV_MSG_STZ_NO_FILE = 0x35f02040,         // stanza file does not exist
  TAV_MSG_STZ_ACCESS = 0x35f02041,          // stanza file: permission denied
  TAV_MSG_STZ_OPEN = 0x35f02042,            // stanza file: other open failure
  TAV_MSG_STZ_READ = 0x35f02043,            // stanza file: read error
  TAV_MSG_STZ_MEMORY = 0x35f02044,          // stanza file: memory exhausted
  TAV_MSG_STZ_STANZA_MISSING = 0x35f02045,  // move to a missing stanza
  TAV_MSG_STZ_ENTRY_MISSING = 0x35f02046,   // move to a missing entry
  TAV_MSG_DIR_ACCESS = 0x35f02047,          // tav_opendir: permission denied
  TAV_MSG_DIR_LOOP = 0x35f02048,            // tav_opendir: too many links
  TAV_MSG_DIR_NAME_TOO_LONG = 0x35f02049,   // tav_opendir: name too long
  TAV_MSG_DIR_FAILED = 0x35f0204a,          // tav_opendir: other failure
  TAV_MSG_DIR_MEMORY = 0x35f0204b,          // tav_opendir: memory exhausted
  TAV_MSG_RESOLVE_FAILED = 0x35f0204c,      // host name could not be resolved
  TAV_MSG_RESOLVE_TIMEOUT = 0x35f0204d,     // host name resolution timed out
  TAV_MSG_ROUTING_SYNTAX = 0x35f0204e,      // malformed routing text
  TAV_MSG_OUTPUT_FAILED = 0x35f0204f,       // %s stream, %s error text
  TAV_MSG_LINE_IGNORED = 0x35f02050,        // %s file, %d line, %s reason
};

#endif  // KZSVC_TAV_MESSAGES_H
