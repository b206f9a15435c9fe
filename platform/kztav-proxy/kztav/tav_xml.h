// The XML line of one listing entry.
#ifndef KZTAV_TAV_XML_H
#define KZTAV_TAV_XML_H

#include <stddef.h>

// What an entry is, as the generator's `kind` argument says it (the values
// are fixed by callers; there is no kind 1).
enum TavEntryKind {
  TAV_ENTRY_DIRECTORY = 0,
  TAV_ENTRY_EXECUTABLE = 2,  // the owner may execute it
  TAV_ENTRY_FILE = 3,        // anything else
};

// The generator's `mode` argument: one line, the only form there is.
enum { TAV_XML_ENTRY_LINE = 1 };

// One XML element for a listing entry:
//   <entry name="NAME" type="directory|executable|file"/>
// `name` is UTF-8; `kind` a TavEntryKind; `mode` must be TAV_XML_ENTRY_LINE.
// & < > " ' become entities, tab, LF and CR character references; a
// character XML 1.0 does not allow, and each byte that belongs to no valid
// UTF-8 sequence, becomes U+FFFD, so every line is well-formed. Returns a
// malloc'd text that the caller releases with free, or null.
char* tav_ls_cmd_generate_xml(const char* name, int kind, int mode);

// The same line written into a caller's buffer, for callers that put many
// lines into one output buffer. tav_ls_cmd_xml_room gives the room a name
// of `name_length` bytes may need, a terminator included (0 when that size
// cannot be represented); tav_ls_cmd_write_xml writes the line of the
// `name_length` bytes at `name` (no terminator) into `out`, which has that
// room, and returns its length, or 0 for a kind it does not know.
size_t tav_ls_cmd_xml_room(size_t name_length);
size_t tav_ls_cmd_write_xml(char* out, const char* name, size_t name_length,
                            int kind);

#endif  // KZTAV_TAV_XML_H
