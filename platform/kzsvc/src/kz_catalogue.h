// The message catalogue: severity, argument types and text of every code,
// and the filling of a text with its arguments.
#ifndef KZSVC_KZ_CATALOGUE_H
#define KZSVC_KZ_CATALOGUE_H

#include <stdarg.h>
#include <stdint.h>

#include <kzsvc/kz_svc.h>

#include "kz_text.h"

// One catalogue entry. `types` holds one "%s" (text), "%d" (int) or "%x"
// (unsigned, shown in hex) per argument; `text` shows argument N as %N,
// the arguments in their order, and "%%" as a percent sign.
struct KzMessage {
  uint32_t code;
  KzSvcLevel level;
  const char* types;
  const char* text;
};

enum { kKzMaxArguments = 9 };  // placeholders are single digits

// The entry of `code`, or null for a code the catalogue does not know.
const KzMessage* kz_find_message(uint32_t code);

// Every entry, for those that must visit them all (the tests do).
const KzMessage* kz_catalogue_entries(int* count);

// True when a caller's types text names exactly the arguments that the
// entry expects. A null text counts as no arguments.
bool kz_types_agree(const KzMessage& message, const char* types);

// Reads the entry's arguments from `args` and appends its text filled with
// them, each argument escaped (see KzTextBuffer::appendEscaped). The
// caller's arguments must be those of `message.types`.
void kz_fill_text(const KzMessage& message, va_list args, KzTextBuffer* out);

// The text of a code the catalogue does not know.
void kz_unknown_text(uint32_t code, KzTextBuffer* out);

#endif  // KZSVC_KZ_CATALOGUE_H
