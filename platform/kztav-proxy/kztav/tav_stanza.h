// Stanza files ("[stanza]" headers, "key = value" entries, "#"/";"
// comments), read whole when opened. White space around names, keys and
// values is trimmed; a CR before the LF belongs to the line ending; "k ="
// has the empty value ""; names are case-sensitive; lines that are neither
// header nor entry are skipped, and so are lines holding a NUL byte.
#ifndef KZTAV_TAV_STANZA_H
#define KZTAV_TAV_STANZA_H

#include <stdint.h>

#include <kzsvc/tav_messages.h>

// The first three members are what callers read.
struct TavStzEntry;
struct TavStzFile {
  uint32_t status;     // code of the last move when it failed, else 0
  const char* value;   // value text of the current entry (null: none)
  TavStzEntry* entry;  // current entry, null while none is selected
  // Library-private state follows.
  struct TavStzData* data;
  struct TavStzStanza* stanza;  // current stanza
};

// Mode of tavStzFileOpen (the only one there is).
enum { TAV_STZ_READ = 1 };

// `mode` TAV_STZ_READ opens for reading. Null with *status set on failure:
// TAV_MSG_STZ_NO_FILE (no such file), TAV_MSG_STZ_ACCESS (permission
// denied), TAV_MSG_STZ_OPEN (anything else, also a path that is not a
// regular file, or another mode), TAV_MSG_STZ_READ, TAV_MSG_STZ_MEMORY.
// The file is opened with tav_open_config_file. A line holding a NUL byte
// is skipped with a warning record naming the file and the line
// (tav_report_nul_line).
[[nodiscard]] TavStzFile* tavStzFileOpen(const char* path, int mode,
                                         uint32_t* status);
// tavStzFileOpen that also says why it failed: *reason (when `reason` is not
// null) is then a short text for messages ("No such file or directory",
// "not a regular file", ...); null on success.
[[nodiscard]] TavStzFile* tavStzFileOpenWithReason(const char* path, int mode,
                                                   uint32_t* status,
                                                   const char** reason);
// Non-zero when found (the first stanza of the name, the first entry of
// the key in the current stanza), with the status back at 0. On failure the
// status is TAV_MSG_STZ_STANZA_MISSING / TAV_MSG_STZ_ENTRY_MISSING and no
// entry is current; a failed stanza move also leaves no stanza current.
[[nodiscard]] int tavStzMoveStanza(TavStzFile* file, const char* name);
[[nodiscard]] int tavStzMoveEntryInStanza(TavStzFile* file, const char* key);
void tavStzFileClose(TavStzFile* file);

#endif  // KZTAV_TAV_STANZA_H
