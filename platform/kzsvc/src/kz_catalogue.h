// The filling of a catalogue text with its arguments; the catalogue itself
// is <kzsvc/kz_message_catalogue.h>.
#ifndef KZSVC_KZ_CATALOGUE_H
#define KZSVC_KZ_CATALOGUE_H

#include <stdarg.h>
#include <stdint.h>

#include <kzsvc/kz_message_catalogue.h>
#include <kzsvc/kz_svc.h>

#include "kz_text.h"

enum { kKzMaxArguments = 9 };  // placeholders are single digits

// Every entry, for those that must visit them all (the tests do).
const KzMessage* kz_catalogue_entries(int* count);

// Reads the entry's arguments from `args` and appends its text filled with
// them, each argument escaped (see KzTextBuffer::appendEscaped). The
// caller's arguments must be those of `message.types`.
void kz_fill_text(const KzMessage& message, va_list args, KzTextBuffer* out);

// The text of a code the catalogue does not know.
void kz_unknown_text(uint32_t code, KzTextBuffer* out);

#endif  // KZSVC_KZ_CATALOGUE_H
