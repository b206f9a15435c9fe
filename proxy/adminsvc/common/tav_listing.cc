#include "tav_listing.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>
#include <kztav/tav_basename.h>
#include <kztav/tav_dir.h>
#include <kztav/tav_file_properties.h>
#include <kztav/tav_strsupport.h>
#include <kztav/tav_xml.h>
#include <quorvel/tav_string.h>

#include "tav_report.h"

namespace {

TavEntryKind kindOf(unsigned mode) {
  if (S_ISDIR(mode)) return TAV_ENTRY_DIRECTORY;
  // Only the owner's bit counts, not the group's or the others'.
  if ((mode & S_IXUSR) != 0) return TAV_ENTRY_EXECUTABLE;
  return TAV_ENTRY_FILE;
}

// Reads the mode word of `name` relative to the directory `dirfd`
// (AT_FDCWD: `name` is a path); false with errno set when the entry cannot
// be read.
bool readMode(int dirfd, const char* name, TavEntryReader how, unsigned* mode) {
  if (how == TavEntryReader::kFileProperties) {
    TavFileProperties properties;
    if (tav_get_file_properties_at(dirfd, name, &properties) != 0) return false;
    *mode = properties.mode;
    return true;
  }
  struct stat st;
  if (fstatat(dirfd, name, &st, 0) == -1) return false;
  *mode = st.st_mode;
  return true;
}

// Lines are generated in place in one buffer and handed to standard output
// a buffer at a time: nothing is allocated or copied per entry. Callers
// flush before they return, so what they printed is on standard output
// then, as if each line had been written there at once.
class Lines {
 public:
  // Adds the line of `name`, in the local code page; converted to UTF-8
  // unless it already is UTF-8, which the line itself validates.
  void add(const char* name, TavEntryKind kind) {
    if (!utf8Known_) {
      utf8_ = tavCodePageIsUtf8(tavsvc_get_local_code_page());
      utf8Known_ = true;
    }
    if (utf8_) {
      addUtf8(name, kind);
    } else {
      TavString utf8{TavLCPStringRef(name)};
      addUtf8(utf8.getData(), kind);
    }
  }

  void flush() {
    if (used_ != 0) fwrite(buffer_, 1, used_, stdout);
    used_ = 0;
  }

 private:
  void addUtf8(const char* name, TavEntryKind kind) {
    const size_t length = strlen(name);
    const size_t room = tav_ls_cmd_xml_room(length);  // with the newline
    if (room == 0 || room > sizeof buffer_) {
      // Longer than any file name; only a configured prefix can be.
      flush();
      char* xml = tav_ls_cmd_generate_xml(name, kind, TAV_XML_ENTRY_LINE);
      if (xml != nullptr) puts(xml);
      free(xml);
      return;
    }
    if (sizeof buffer_ - used_ < room) flush();
    const size_t n = tav_ls_cmd_write_xml(buffer_ + used_, name, length, kind);
    if (n == 0) return;
    used_ += n;
    buffer_[used_++] = '\n';
  }

  char buffer_[1 << 16];
  size_t used_ = 0;
  bool utf8Known_ = false;
  bool utf8_ = false;
};

Lines lines;

// The full path of `name` in the directory `path`, or `path` itself when
// `name` is null. False when it cannot be held.
bool entryPath(const char* path, const char* name, TavLCPString* out) {
  if (!out->set(path)) return false;
  return name == nullptr || (out->append("/") && out->append(name));
}

// Describes the entry `name` of the directory `path`, or `path` itself
// when `name` is null; `at` is how it is reached from `dirfd`. Adds its
// line to `lines`. *missing is set to ENOENT when the entry is not there.
uint32_t describe(int dirfd, const char* at, const char* path, const char* name,
                  TavEntryReader how, int* missing) {
  unsigned mode = 0;
  if (!readMode(dirfd, at, how, &mode)) {
    const int error = errno;
    // An entry that vanished since the directory was read is simply gone;
    // anything else is worth a record, which names the entry's full path.
    TavLCPString full;
    if (error == ENOENT) {
      *missing = error;
    } else if (entryPath(path, name, &full)) {
      TAV_LOG(TavMessageGroup::kListing, TAV_MSG_ENTRY_UNREADABLE,
              full.getData(), strerror(error), error);
    }
    return TAV_MSG_NOT_FOUND;
  }
  lines.add(name != nullptr ? name : tav_basename(path), kindOf(mode));
  return 0;
}

uint32_t displayFile(const char* path, const char* name, TavEntryReader how,
                     int* missing) {
  // A path cut short would describe another entry under this name.
  TavLCPString full;
  if (!entryPath(path, name, &full)) return TAV_MSG_NO_MEMORY;
  const uint32_t rc =
      describe(AT_FDCWD, full.getData(), path, name, how, missing);
  lines.flush();
  return rc;
}

uint32_t displayDirectory(const char* path, TavEntryReader how, int* missing) {
  TavDir* dir = nullptr;
  const uint32_t rc = tav_opendir(path, &dir);
  if (rc == 0 && dir != nullptr) {
    // One entry at a time, in the order the directory yields them: nothing
    // is collected, so a huge directory costs no memory. Members are read
    // by name relative to the open directory, not by their full paths.
    const int dirfd = tav_dirfd(dir);
    for (const char* name = tav_readdir(dir); name != nullptr;
         name = tav_readdir(dir)) {
      if (name[0] == '.') continue;  // hidden, and "." and ".."
      // A failed member never stops the walk.
      int vanished = 0;
      describe(dirfd, name, path, name, how, &vanished);
    }
    tav_closedir(dir);
    lines.flush();
    return 0;
  }
  if (rc == TAV_MSG_DIR_NOT_FOUND || rc == TAV_MSG_NOT_A_DIR) {
    *missing = rc == TAV_MSG_DIR_NOT_FOUND ? ENOENT : ENOTDIR;
    return TAV_MSG_NOT_FOUND;
  }
  char text[KZ_ERROR_TEXT_MAX];  // every catalogue text fits
  kz_error_inq_text(rc, text, nullptr);
  TAV_LOG(TavMessageGroup::kConfiguration, TAV_MSG_DIR_OPEN, path, text, rc);
  return tav_dir_failure_result(rc);
}

}  // namespace

uint32_t tav_display(const char* path, bool contents, TavEntryReader how,
                     int* missing) {
  int quiet = 0;
  const uint32_t rc = contents ? displayDirectory(path, how, &quiet)
                               : displayFile(path, nullptr, how, &quiet);
  if (quiet != 0 && missing != nullptr) *missing = quiet;
  return rc;
}

uint32_t tav_apache_display_file(const char* path, const char* name) {
  int quiet = 0;
  return displayFile(path, name, TavEntryReader::kFileProperties, &quiet);
}

uint32_t tav_display_file(const char* path, const char* name) {
  int quiet = 0;
  return displayFile(path, name, TavEntryReader::kStat, &quiet);
}

uint32_t tav_apache_display_directory(const char* path) {
  return tav_display(path, true, TavEntryReader::kFileProperties);
}

uint32_t tav_display_directory(const char* path) {
  return tav_display(path, true, TavEntryReader::kStat);
}

void tav_print_virtual_directory(const char* name) {
  lines.add(name, TAV_ENTRY_DIRECTORY);
  lines.flush();
}
