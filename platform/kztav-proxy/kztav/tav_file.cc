/*
 * Opens configuration files through one helper that refuses whatever is not a regular file, and
 * passes warnings about ignored lines to a hook. Both public openers go through that helper, so
 * they report the same errors. The hook and its context are process-wide and have no lock.
 */
#include <kztav/tav_file.h>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio_ext.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kNulLineWarnings = 10;

TavLineIgnoredHook lineIgnoredHook = nullptr;
void* lineIgnoredContext = nullptr;

int openRegular(const char* path, int* error, struct stat* out) {
  if (path == nullptr) {
    *error = ENOENT;
    return -1;
  }
  // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the type check
  // below is reached.
  const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    *error = errno;
    return -1;
  }
  // Checked on the descriptor, not the name, so that nothing can be put in
  // the file's place between the check and the read.
  struct stat st;
  if (fstat(fd, &st) != 0) {
    *error = errno;
    close(fd);
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    *error = S_ISDIR(st.st_mode) ? EISDIR : TAV_ERROR_NOT_REGULAR;
    close(fd);
    return -1;
  }
  // Written on success only: a refused file leaves the caller's struct as it was.
  if (out != nullptr) *out = st;
  return fd;
}

}  // namespace

int tav_open_config_file(const char* path, int* error) {
  return openRegular(path, error, nullptr);
}

FILE* tav_fopen_config_file(const char* path, int* error, struct stat* st) {
  const int fd = openRegular(path, error, st);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "r");
  if (file == nullptr) {
    *error = ENOMEM;
    // fdopen takes over the descriptor only when it succeeds, so here it is still ours to close.
    close(fd);
    return nullptr;
  }
  __fsetlocking(file, FSETLOCKING_BYCALLER);
  return file;
}

const char* tav_open_error_text(int error) {
  if (error == TAV_ERROR_NOT_REGULAR) return "not a regular file";
  return strerror(error);
}

void tav_report_nul_line(const char* path, long line, int* reported) {
  if (*reported >= kNulLineWarnings) return;
  // Counted before the hook is looked at, so warnings dropped for want of a hook use up the ten as
  // well. The tenth call makes the count 10, no longer below the limit, which picks the longer
  // text.
  ++*reported;
  if (lineIgnoredHook == nullptr) return;
  lineIgnoredHook(lineIgnoredContext, path != nullptr ? path : "",
                  line < INT_MAX ? static_cast<int>(line) : INT_MAX,
                  *reported < kNulLineWarnings
                      ? "it holds a NUL byte"
                      : "it holds a NUL byte (further such lines of the file "
                        "are ignored without a warning)");
}

void tav_set_line_ignored_hook(TavLineIgnoredHook hook, void* context) {
  lineIgnoredHook = hook;
  lineIgnoredContext = context;
}
