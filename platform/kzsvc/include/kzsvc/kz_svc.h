// Serviceability and message library: message catalogue, routed log,
// standard-error messages and code-page-aware text search.
//
// Message codes are unsigned 32-bit numbers; every code has a catalogue
// entry with a severity, a text with %1..%N placeholders and the argument
// types its callers pass ("%s", "%d", "%x" per argument).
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

// Sets the program name that log records carry (called by tavmsg_init).
void kz_svc_set_program_name(const char* name);

// Formats the catalogue text of `code` with the variadic arguments, whose
// types `types` gives ("%s%s%d"), and writes one log record to wherever the
// code's severity is routed. When `types` does not agree with the types the
// catalogue expects for `code`, the arguments are not read; the record then
// says so instead of showing them (never a crash).
void kz_svc_printf_withfile(kz_svc_handle_t handle, const char* source_file,
                            int line, const char* types, int subcomponent,
                            unsigned attributes, uint32_t code, ...);

// Writes the catalogue text of `code`, filled with the arguments (of the
// types the catalogue gives for the code), and a newline to `stream`.
void kz_fprintf(FILE* stream, uint32_t code, ...);

// "LEVEL:DESTINATION:TARGET" with DESTINATION one of FILE (target: path, all
// after the second colon), GOESTO (target: another level's name) and DISCARD
// (target "-"). Sets *status to 0, or to a code of this library when the text
// is malformed. Before any routing is set, every level goes to standard error.
void kz_svc_routing(const char* routing, uint32_t* status);

// Size of the longest catalogue text, terminator included; every text fits
// the smallest caller buffer (160 characters).
enum { KZ_ERROR_TEXT_MAX = 160 };

// Copies the NUL-terminated catalogue text of `code` (placeholders left as
// they are) into `buffer`, which must hold KZ_ERROR_TEXT_MAX characters.
// An unknown code gives a text naming the code in hex. Returns `buffer`.
char* kz_error_inq_text(uint32_t code, char* buffer, void* reserved);

// Code pages: small numbers that stand for a codeset name. The number is
// registered on first use; the same name always gives the same number.
int kz_code_page_register(const char* codeset);
const char* kz_code_page_name(int code_page);  // null for an unknown number

// First occurrence of `pattern` in `text`, or null.
char* lox_strstr(int code_page, const char* text, const char* pattern);
// Last occurrence of the character `ch` in `text`, or null.
char* lox_strrchr(int code_page, const char* text, int ch);

#endif  // KZSVC_KZ_SVC_H
