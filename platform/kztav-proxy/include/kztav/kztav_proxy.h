// Administration support library: paths of the install tree, stanza files,
// directory walking, file properties, base names, the XML line of a listing,
// message initialisation and server-name resolution.
#ifndef KZTAV_KZTAV_PROXY_H
#define KZTAV_KZTAV_PROXY_H

#include <stdint.h>
#include <sys/types.h>

#include <kzsvc/tav_messages.h>
#include <kztav/tav_alloc.h>
#include <kztav/tav_strsupport.h>
#include <quorvel/tav_string.h>

// Paths of the install tree, found from the running executable's real
// location (symbolic links resolved): the prefix is the parent of the
// directory holding it. Selector 1: "<prefix>/etc/", or null when the
// executable cannot be located. Selector 2: "<prefix>/log/", or "/tmp/".
// Any other selector gives null. The text belongs to the library.
const char* tav_get_path(int selector);

// Stanza files ("[stanza]" headers, "key = value" entries, "#"/";"
// comments), read whole when opened. White space around names, keys and
// values is trimmed; a CR before the LF belongs to the line ending; "k ="
// has the empty value ""; names are case-sensitive; lines that are neither
// header nor entry are skipped. The first three members are what callers
// read.
struct TavStzEntry;
struct TavStzFile {
  uint32_t status;        // code of the last move when it failed, else 0
  const char* value;      // value text of the current entry (null: none)
  TavStzEntry* entry;     // current entry, null while none is selected
  // Library-private state follows.
  struct TavStzData* data;
  struct TavStzStanza* stanza;  // current stanza
};
// `mode` 1 opens for reading. Null with *status set on failure:
// TAV_MSG_STZ_NO_FILE (no such file), TAV_MSG_STZ_ACCESS (permission
// denied), TAV_MSG_STZ_OPEN (anything else, also a path that is not a
// regular file, or another mode), TAV_MSG_STZ_READ, TAV_MSG_STZ_MEMORY.
TavStzFile* tavStzFileOpen(const char* path, int mode, uint32_t* status);
// Non-zero when found (the first stanza of the name, the first entry of
// the key in the current stanza), with the status back at 0. On failure the
// status is TAV_MSG_STZ_STANZA_MISSING / TAV_MSG_STZ_ENTRY_MISSING and no
// entry is current; a failed stanza move also leaves no stanza current.
int tavStzMoveStanza(TavStzFile* file, const char* name);
int tavStzMoveEntryInStanza(TavStzFile* file, const char* key);
void tavStzFileClose(TavStzFile* file);

// Directory walking, one name at a time (constant memory whatever the
// size of the directory). 0 and a handle, or TAV_MSG_DIR_NOT_FOUND (no such
// path, or an empty one), TAV_MSG_NOT_A_DIR, TAV_MSG_DIR_ACCESS,
// TAV_MSG_DIR_LOOP, TAV_MSG_DIR_NAME_TOO_LONG, TAV_MSG_DIR_MEMORY or
// TAV_MSG_DIR_FAILED, with the handle null.
struct TavDir;
uint32_t tav_opendir(const char* path, TavDir** handle);
// Next member's name ("." and ".." included), null after the last; a read
// error ends the walk the same way. The text stays valid until the next
// call on the handle.
const char* tav_readdir(TavDir* handle);
void tav_closedir(TavDir* handle);

// stat(2) semantics (symbolic links followed). The first member is the mode
// word in the st_mode layout.
struct TavFileProperties {
  uint32_t mode;
  uint64_t size;
  int64_t modified;  // seconds since the epoch
};
// 0 with `properties` filled, or non-zero with errno set.
int tav_get_file_properties(const char* path, TavFileProperties* properties);

// POSIX basename: trailing slashes ignored, "/" stays "/", "" gives ".".
// The text belongs to the library and is valid until the next call (not
// for several threads at once).
const char* tav_basename(const char* path);

// One XML element for a listing entry:
//   <entry name="NAME" type="directory|executable|file"/>
// `name` is UTF-8; kind 0 directory, 2 executable, 3 file; `mode` must be 1.
// & < > " ' become entities, tab, LF and CR character references; a
// character XML 1.0 does not allow, and each byte that belongs to no valid
// UTF-8 sequence, becomes U+FFFD, so every line is well-formed. Returns a
// malloc'd text that the caller releases with free, or null.
char* tav_ls_cmd_generate_xml(const char* name, int kind, int mode);

// Prepares the message facility for `program` (its base name goes into
// log records). Returns 0.
uint32_t tavmsg_init(const char* program, int mode);

// Canonical name of a host (getaddrinfo with AI_CANONNAME), waiting about
// two seconds at most; the lookup runs in a thread of its own, which is
// left to finish by itself when the wait ends first. 0 with `resolved` set,
// or TAV_MSG_RESOLVE_FAILED (also for a null or empty name) /
// TAV_MSG_RESOLVE_TIMEOUT / TAV_MSG_NO_MEMORY with `resolved` unchanged.
uint32_t tav_resolve_server_name(const char* name, TavLCPString& resolved);

#endif  // KZTAV_KZTAV_PROXY_H
