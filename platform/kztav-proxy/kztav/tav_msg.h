// Message initialisation of a program.
#ifndef KZTAV_TAV_MSG_H
#define KZTAV_TAV_MSG_H

#include <stdint.h>

// Prepares the message facility for `program` (its base name goes into
// log records). `mode` is 1 for the programs; nothing else is defined.
// Returns 0, which callers need not examine.
uint32_t tavmsg_init(const char* program, int mode);

#endif  // KZTAV_TAV_MSG_H
