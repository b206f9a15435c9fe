// Message codes of the plug-in's catalogue. 0 is success; every other value
// names a catalogue entry (<kzsvc/kz_message_catalogue.h>: its severity,
// the kinds of its arguments and its text). A process that ends with one
// of them as its exit status shows its low byte, so the support library's
// own codes all have distinct low bytes, none of them 0, 1, 2 or 12.
#ifndef KZSVC_TAV_MESSAGES_H
#define KZSVC_TAV_MESSAGES_H

#include <stdint.h>

enum : uint32_t {
  // Listing and program codes.
  TAV_MSG_NOT_FOUND = 0x35f02002,  // config/entry not found or unreadable
  TAV_MSG_NO_MEMORY = 0x35f0200c,  // memory exhausted
  TAV_MSG_ENTRY_UNREADABLE = 0x35f02005,  // an entry's type cannot be read
  TAV_MSG_USAGE = 0x35f02124,             // the usage line
  TAV_MSG_DIR_NOT_FOUND = 0x35f02033,     // tav_opendir: no such path
  TAV_MSG_NOT_A_DIR = 0x35f02035,         // tav_opendir: not a directory
  // Why a listing is refused or fails, and a run's failure that no layer
  // below has reported. Records only: never an exit status.
  TAV_MSG_PATH_OUTSIDE = 0x35f02125,     // listing path outside the root
  TAV_MSG_PATH_CLIMBS = 0x35f02126,      // listing path with ".." after it
  TAV_MSG_PATH_MISSING = 0x35f02127,     // the path listed cannot be listed
  TAV_MSG_RUN_FAILED = 0x35f02128,       // a failure no record has told
  TAV_MSG_INSTALL_UNKNOWN = 0x35f02129,  // own location cannot be read
  TAV_MSG_LEFT_OUT_COUNT = 0x35f02130,   // warnings past a run's cap

  // Configuration codes.
  TAV_MSG_OBJFILE_OPEN = 0x35e1e0e4,   // object file cannot be opened
  TAV_MSG_NO_VHOST = 0x35e1e0e5,       // no Apache server has the name
  TAV_MSG_DIR_OPEN = 0x35e1e0e7,       // a directory cannot be opened
  TAV_MSG_CONFIG_OPEN = 0x35e1e0e9,    // configuration file cannot be opened
  TAV_MSG_NO_STANZA = 0x35e1e0ea,      // stanza missing
  TAV_MSG_NO_KEY = 0x35e1e0eb,         // key missing in the stanza
  TAV_MSG_STZ_NO_STATUS = 0x35e1e0ec,  // stanza or key missing, no status
  TAV_MSG_NO_VSERVER = 0x35e1e19e,     // no instance defines the name
  TAV_MSG_XML_MALFORMED = 0x35e1e19f,  // server.xml not well-formed
  TAV_MSG_VS_UNUSABLE = 0x35e1e1a0,    // virtual server cannot be used
  TAV_MSG_NO_INSTANCE = 0x35e1e1ad,    // no instance in the install dir
  TAV_MSG_OBJ_VARIABLE = 0x35e1e1a4,   // object-file parameter as written
  TAV_MSG_VS_IN_DOUBT = 0x35e1e1a5,    // an unread server.xml may answer
  // What an Apache configuration includes, and its main file. Each names
  // the file and line of the Include.
  TAV_MSG_INCLUDE_MISSING = 0x35e1e0f0,   // Include names no file
  TAV_MSG_INCLUDE_OPEN = 0x35e1e0f1,      // included file cannot be read
  TAV_MSG_INCLUDE_DEPTH = 0x35e1e0f2,     // includes nested too deep
  TAV_MSG_INCLUDE_LOOP = 0x35e1e0f3,      // a file includes itself
  TAV_MSG_NO_APACHE_CONFIG = 0x35e1e0f4,  // no main file of any name
  TAV_MSG_NO_DOCUMENT_ROOT = 0x35e1e0f5,  // server chosen has no root
  // quorvel.conf's install-dir as a run takes it.
  TAV_MSG_INSTALL_RELATIVE = 0x35e1e0fd,  // install-dir is relative
  // What an Apache configuration reads at start-up: variables, conditional
  // sections, macros. Warnings: the reading goes on.
  TAV_MSG_VARIABLE_UNDEFINED = 0x35e1e0fa,  // ${NAME} that nothing defines
  TAV_MSG_CONFIG_WARNING = 0x35e1e0fb,      // a file's own warning

  // The support library's own failures.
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
  TAV_MSG_OUTPUT_FAILED = 0x35f0204f,       // the listing cannot be written
  TAV_MSG_LINE_IGNORED = 0x35f02050,        // a configuration line ignored
};

#endif  // KZSVC_TAV_MESSAGES_H
