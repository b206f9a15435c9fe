#include <kztav/tav_msg.h>

#include <limits.h>
#include <string.h>

#include <kzsvc/kz_svc.h>

namespace {

// Base name of the program, kept for the whole run because the message
// library may hold on to the pointer it is given.
char programName[NAME_MAX + 1];

}  // namespace

uint32_t tavmsg_init(const char* program, int mode) {
  (void)mode;
  const char* name = "";
  if (program != nullptr && program[0] != 0) {
    // Not through tav_basename: its buffer changes with the next call, and
    // the name must last for the whole run.
    size_t end = strlen(program);
    while (end > 0 && program[end - 1] == '/') --end;
    size_t start = end;
    while (start > 0 && program[start - 1] != '/') --start;
    size_t length = end - start;
    if (end == 0) {
      start = 0;
      length = 1;  // "/" names itself
    }
    if (length > NAME_MAX) length = NAME_MAX;
    memcpy(programName, program + start, length);
    programName[length] = 0;
    name = programName;
  }
  kz_svc_set_program_name(name);
  return 0;
}
