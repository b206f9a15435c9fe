// What --servers prints on standard output, for a person: the servers a
// configuration defines, or the one a name selects, each setting with the
// file and line it came from. Each program's reader makes the report from
// what its own reading path hands on, so what is shown is what a listing
// uses; the lines themselves are made here, the same for both (files
// named from /etc/apache2, see tav_report_files_under):
//
//   virtual host [sites-enabled/shop.conf:1]
//     answers to    shop [sites-enabled/shop.conf:2]
//     document root /srv/shop [sites-enabled/shop.conf:4]
//     alias         /img -> /srv/img [sites-enabled/shop.conf:5]
//
// A heading starts at the left margin, the settings under it are indented
// and labelled, and an origin follows its value in brackets. Configured
// text is escaped as log records escape it (<kzsvc/kz_text_rules.h>:
// control characters as \n, \t or \xHH, C1 controls and bytes of no valid
// UTF-8 sequence as \xHH, the backslash as \\), so every line stays a
// line and nothing in it drives a terminal.
#ifndef PROXY_ADMINSVC_COMMON_TAV_SERVER_REPORT_H
#define PROXY_ADMINSVC_COMMON_TAV_SERVER_REPORT_H

#include <stdint.h>

#include "tav_web_space.h"

// Origins name files under `directory` relative to it from now on (null:
// as they are). `directory` must outlive the report.
void tav_report_files_under(const char* directory);

// Configured text of a line, escaped as above; the `quoted` variant puts it
// in double quotes.
void tav_report_text(const char* text);
void tav_report_quoted(const char* text);
// The name of a file, as origins name it (see tav_report_files_under).
void tav_report_file(const char* path);
// " [file:line]" when the origin names a file (the line when known), and
// the end of the line.
void tav_report_end(TavOrigin origin = {});

// "  label         ", the start of an item's line, for a value made of
// several pieces.
void tav_report_label(const char* label, int depth = 1);
// "  label TEXT    ", the start of an item's line whose label ends with
// configured text ("on port 8080"), the text escaped as above.
void tav_report_label_with(const char* label, const char* text, int depth = 1);
// "  label         value [file:line]", one line. `depth` counts the
// levels of indentation (1: under a heading).
void tav_report_item(const char* label, const char* value,
                     TavOrigin origin = {}, int depth = 1);
// "  label         prefix -> directory [file:line]", one line.
void tav_report_mapping(const char* label, const TavPrefixMapping& mapping,
                        int depth = 1);
// Every mapping of `source`, in the order it hands them on, as
// tav_report_mapping lines. 0, or the walk's code (a source it cannot read
// has been reported by the walk).
[[nodiscard]] uint32_t tav_report_mappings(const TavMappingSource& source,
                                           const char* label, int depth = 1);

// What a listing of the chosen server uses: its document root (with
// `rootOrigin` when known, `rootNote` in parentheses after it when given)
// and its mappings, labelled `label`, in the order a listing consults them,
// after a line telling which of them maps a URL path. 0, or the walk's
// code.
[[nodiscard]] uint32_t tav_report_web_space(const TavWebSpace& space,
                                            TavOrigin rootOrigin,
                                            const char* label,
                                            const char* rootNote = nullptr);

// `"NAME" selects no server.`: what --servers NAME shows when the reading
// a listing does ends without a server; the record of the failure says
// why.
void tav_report_no_choice(const char* requested);
// "  (it cannot be used: WHY)": after the heading of the server that
// --servers NAME selects, when the reading a listing does refuses it; the
// record of the failure says the same.
void tav_report_unusable(const char* why);

#endif  // PROXY_ADMINSVC_COMMON_TAV_SERVER_REPORT_H
