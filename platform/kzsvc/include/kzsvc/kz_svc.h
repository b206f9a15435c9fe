// Serviceability and message library: message catalogue, routed log,
// standard-error messages and code-page-aware text search.
//
// Message codes are unsigned 32-bit numbers; every code has a catalogue
// entry (<kzsvc/kz_message_catalogue.h>) with a severity, a text with
// %1..%N placeholders and the kinds of its arguments ("%s", "%d", "%x" per
// argument).
//
// A log record is one line, written with a single write(2) on a file opened
// with O_APPEND, so processes sharing a log never split each other's records:
//
//   2024-05-01T12:34:56.789Z tav_apache_ls[4711] ERROR 0x35e1e0e9
//   tav_install_dir.cc:57 tav_config: The configuration file
//   "/opt/x/etc/quorvel.conf" cannot be opened: No such file or directory.
//
// A record is in the log whole or not at all. Appends to a regular file
// hold a brief advisory lock (flock) among the processes that share it, so
// that a record cut short by a full disk or a file-size limit is taken out
// again; and a record that finds the file ending inside a line (torn by
// anything else) starts with a line feed of its own. A record that cannot
// be written goes to standard error, the first time of a route with a note
// that says why. A FIFO, a terminal or a device is opened and written
// without blocking: a FIFO without a reader cannot be opened (its records
// go to standard error), and a reader that stops reading holds a record up
// for about a second at most.
//
// that is: UTC time stamp with milliseconds, program base name[process id],
// level, message code, source file base name:line, handle name, ": ", text.
// In the arguments (and the names) line feed, carriage return, tab and
// backslash are written \n \r \t \\ and other control bytes \xHH, so a
// record is always one line. A record longer than 8 KiB is cut and ends in
// "..."; to a FIFO, a terminal or a device, which a record reaches whole
// only in one write of at most PIPE_BUF bytes (4 KiB), a record longer than
// that is cut the same way, so that records of several processes never
// tear each other. Nothing here is thread-safe: the programs have one
// thread.
#ifndef KZSVC_KZ_SVC_H
#define KZSVC_KZ_SVC_H

#include <stdint.h>
#include <stdio.h>

// A log handle names the component a message comes from. The programs pass
// the current value of one of the two library variables below.
struct KzSvcHandle;
typedef KzSvcHandle* kz_svc_handle_t;
extern kz_svc_handle_t kz_tav_svc_handle;         // listing and usage messages
extern kz_svc_handle_t kz_tav_config_svc_handle;  // configuration messages

// Severity levels, the first field of a routing text.
enum KzSvcLevel {
  KZ_LEVEL_FATAL = 0,
  KZ_LEVEL_ERROR,
  KZ_LEVEL_WARNING,
  KZ_LEVEL_NOTICE,
  KZ_LEVEL_NOTICE_VERBOSE,
  KZ_LEVEL_COUNT
};

// Sets the program name that log records carry (called by tavmsg_init); the
// base name of `name` is kept. Until then records carry the C library's
// short name of the running program.
void kz_svc_set_program_name(const char* name);

// Formats the catalogue text of `code` with the variadic arguments, whose
// types `types` gives ("%s%s%d"), and writes one log record to wherever the
// code's severity is routed. When `types` does not agree with the types the
// catalogue expects for `code`, the arguments are not read; the record then
// says so instead of showing them (never a crash). A null `types` stands
// for no arguments. A code unknown to the catalogue reads no arguments
// either and logs as an ERROR.
//
// The log file of a FILE route is opened at the level's first record and
// kept open; when it cannot be opened, a note and then every record of that
// route go to standard error instead. The caller's errno is left as it was.
void kz_svc_printf_withfile(kz_svc_handle_t handle, const char* source_file,
                            int line, const char* types, int subcomponent,
                            unsigned attributes, uint32_t code, ...);

// True when the last record kz_svc_printf_withfile wrote went to standard
// error: its level is routed nowhere else, or its log file cannot be
// opened. False when it was discarded or went to a file.
bool kz_svc_last_record_on_stderr();

// Writes the catalogue text of `code`, filled with the arguments (of the
// types the catalogue gives for the code; kz_catalogue_takes tells), and a
// newline to `stream`, then flushes it. The line reads
//   <program>: <text> [0x<code>]
// for example
//   tav_iplanet_ls: The virtual server "shop" is not defined by any server
//   instance under "/opt/ws". [0x35e1e19e]
// with arguments escaped as in log records.
void kz_fprintf(FILE* stream, uint32_t code, ...);

// "LEVEL:DESTINATION:TARGET" with DESTINATION one of FILE (target: path, all
// after the second colon), GOESTO (target: another level's name) and DISCARD
// (target "-"). Sets *status to 0, or to a code of this library when the text
// is malformed (TAV_MSG_ROUTING_SYNTAX; the routing is then unchanged); a
// caller with a fixed text may pass a null `status`. Level
// and destination names are upper case as shown. GOESTO is followed when a
// record is written, so a later change of the target level counts; a chain
// that loops sends its records to standard error. A FILE path of PATH_MAX
// characters or more names no file: its records go to standard error, as
// for any log file that cannot be opened. Before any routing is set, every
// level goes to standard error.
void kz_svc_routing(const char* routing, uint32_t* status);

// kz_svc_routing for a log file in a directory of the program's own: the
// file of a FILE route is opened with O_NOFOLLOW, so a symbolic link
// planted in its place is refused (the records then go to standard error)
// instead of being written through.
void kz_svc_routing_no_links(const char* routing, uint32_t* status);

// Size of the longest catalogue text, terminator included; every text fits
// the smallest caller buffer (160 characters).
enum { KZ_ERROR_TEXT_MAX = 160 };

// Copies the NUL-terminated catalogue text of `code` (placeholders left as
// they are) into `buffer`, which must hold KZ_ERROR_TEXT_MAX characters.
// An unknown code gives a text naming the code in hex. Returns `buffer`.
char* kz_error_inq_text(uint32_t code, char* buffer, void* reserved);

// The severity the catalogue gives `code`; KZ_LEVEL_ERROR for a code it
// does not know, as its records show it.
KzSvcLevel kz_message_level(uint32_t code);

// Code pages: small numbers that stand for a codeset name. The number is
// registered on first use; the same name always gives the same number.
// Names compare without regard to letter case; "UTF-8", "utf8" and the
// like, and a null or empty name, give 1, which stands for "UTF-8". Up to
// 32 code pages are kept; past that, or for a name of 64 characters or
// more, the result is 0, which the lox_ functions search as bytes.
int kz_code_page_register(const char* codeset);
const char* kz_code_page_name(int code_page);  // null for an unknown number

// Search in text of a code page. Matches start only where a character
// starts: in codesets whose multibyte characters may hold ASCII bytes
// (Shift_JIS, Big5, GBK, GB18030, UHC, Johab and their kin) the text is
// walked character by character under a locale of that codeset, made once;
// everywhere else (UTF-8, single-byte, EUC) a byte search is exact and is
// what runs. Without such a locale on the machine the search falls back to
// bytes.
//
// First occurrence of `pattern` in `text`, or null; an empty pattern gives
// `text`.
char* lox_strstr(int code_page, const char* text, const char* pattern);
// Last occurrence of the character `ch` in `text`, or null; in a walking
// codeset only a character that is exactly that byte counts. ch 0 gives the
// terminator.
char* lox_strrchr(int code_page, const char* text, int ch);
// True when a plain byte search in text of `code_page` finds exactly what
// lox_strstr finds (UTF-8, single-byte, EUC, or a walking codeset without a
// locale to walk it), so that a caller looking for several markers at once
// may scan the bytes itself.
bool lox_byte_search_exact(int code_page);

#endif  // KZSVC_KZ_SVC_H
