// One XML line per file-system entry on standard output.
//
// Kind codes: 0 directory, 2 owner-executable, 3 anything else. Names that
// begin with "." are not listed. A missing entry is left out silently; an
// entry that cannot be read for another reason is logged (0x35f02005) and
// left out; neither stops a directory walk.
#ifndef PROXY_ADMINSVC_COMMON_TAV_LISTING_H
#define PROXY_ADMINSVC_COMMON_TAV_LISTING_H

#include <stdint.h>

// How an entry's type and permissions are read: through the support
// library (tav_get_file_properties) or stat(2). Both follow symbolic links;
// each program keeps to its own.
enum class TavEntryReader { kFileProperties, kStat };

// The listing step of a run: the contents of the directory `path` when
// `contents`, else `path` itself (tav_*_display_directory / _file below).
// A `path` that does not exist (or, for its contents, is not a directory)
// is passed over in silence here, like a vanished entry in a walk; when
// `missing` is given it is set to the errno that tells which (ENOENT,
// ENOTDIR), so that a caller for whom it ends the run can say so. It is
// left alone on any other way out.
[[nodiscard]] uint32_t tav_display(const char* path, bool contents,
                                   TavEntryReader how, int* missing = nullptr);

// Describes `path`/`name`, or `path` itself under its base name when `name`
// is null. 0 when the entry could be read, else TAV_MSG_NOT_FOUND, or
// TAV_MSG_NO_MEMORY when its path cannot be held (nothing printed; in a
// directory walk the entry is left out like an unreadable one).
// The Apache tool's pair reads entries with TavEntryReader::kFileProperties,
// the iPlanet tool's with TavEntryReader::kStat.
[[nodiscard]] uint32_t tav_apache_display_file(const char* path,
                                               const char* name);
[[nodiscard]] uint32_t tav_display_file(const char* path, const char* name);

// Describes every visible member of the directory `path`, in the order the
// directory yields them. 0 when it could be opened, else TAV_MSG_NOT_FOUND.
[[nodiscard]] uint32_t tav_apache_display_directory(const char* path);
[[nodiscard]] uint32_t tav_display_directory(const char* path);

// Prints the line of one virtual directory (an alias or mapped prefix):
// `name` in the local code page, converted to UTF-8, kind 0.
void tav_print_virtual_directory(const char* name);

#endif  // PROXY_ADMINSVC_COMMON_TAV_LISTING_H
