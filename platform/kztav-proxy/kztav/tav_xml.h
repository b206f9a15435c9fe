// The XML line of one listing entry.
#ifndef KZTAV_TAV_XML_H
#define KZTAV_TAV_XML_H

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

#endif  // KZTAV_TAV_XML_H
