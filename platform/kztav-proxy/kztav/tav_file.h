// Opening a configuration file.
//
// Every configuration file the programs read is opened the same way: without
// blocking, so that a FIFO in its place cannot stall the open; close-on-exec;
// and only when it is a regular file, so that a FIFO, a device or a
// directory can neither keep a reader waiting nor feed it without end.
#ifndef KZTAV_TAV_FILE_H
#define KZTAV_TAV_FILE_H

#include <stdio.h>
#include <sys/stat.h>

// The error of a file that exists but is neither a regular file nor a
// directory (a FIFO, a device, a socket). Never an errno value.
enum { TAV_ERROR_NOT_REGULAR = -1 };

// Opens `path` for reading. Returns the descriptor, or -1 with *error set:
// the errno of the failed open (ENOENT, EACCES, ELOOP, ENAMETOOLONG, ...),
// EISDIR for a directory, TAV_ERROR_NOT_REGULAR for any other file that is
// not a regular file.
int tav_open_config_file(const char* path, int* error);

// tav_open_config_file as a stream, for reading by one thread (no lock
// around each read). Null with *error set as above, or to ENOMEM when the
// stream cannot be made. When `st` is given it receives the file's status
// (for telling files apart by device and inode).
FILE* tav_fopen_config_file(const char* path, int* error,
                            struct stat* st = nullptr);

// A short text for an error of tav_open_config_file, for messages:
// strerror's text, or "not a regular file".
const char* tav_open_error_text(int error);

// A line of the file `path` that holds a NUL byte is ignored: the rules read
// lines as C strings, so the text after the NUL would vanish unseen (a key
// "install-dir\0junk" would read as "install-dir"). Hands the warning (the
// file, the line, why) to the hook of tav_set_line_ignored_hook. `reported`
// counts the warnings of one file (start it at 0); after the tenth, such
// lines are ignored without one, so that a binary file cannot flood the log.
void tav_report_nul_line(const char* path, long line, int* reported);

// The library writes no record of its own: the program's reporting takes
// its warnings through this hook, which start-up sets once, so that they
// are muted, counted and routed like every other record. Until it is set
// (and with a null hook) they are dropped. `path` is never null; a line
// number past INT_MAX is given as INT_MAX.
typedef void (*TavLineIgnoredHook)(void* context, const char* path, int line,
                                   const char* reason);
void tav_set_line_ignored_hook(TavLineIgnoredHook hook, void* context);

#endif  // KZTAV_TAV_FILE_H
