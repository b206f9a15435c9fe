#include "tav_listing.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>
#include <kztav/tav_basename.h>
#include <kztav/tav_dir.h>
#include <kztav/tav_file_properties.h>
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

// Reads the mode word; false with errno set when the entry cannot be read.
bool readMode(const char* path, TavEntryReader how, unsigned* mode) {
  if (how == TavEntryReader::kFileProperties) {
    TavFileProperties properties;
    if (tav_get_file_properties(path, &properties) != 0) return false;
    *mode = properties.mode;
    return true;
  }
  struct stat st;
  if (stat(path, &st) == -1) return false;
  *mode = st.st_mode;
  return true;
}

void printEntry(const char* name, TavEntryKind kind) {
  TavString utf8{TavLCPStringRef(name)};
  char* xml = tav_ls_cmd_generate_xml(utf8.getData(), kind, TAV_XML_ENTRY_LINE);
  if (xml != nullptr) {
    puts(xml);
    free(xml);
  }
}

uint32_t displayFile(const char* path, const char* name, TavEntryReader how) {
  // A path cut short would describe another entry under this name.
  TavLCPString entryPath;
  if (!entryPath.set(path)) return TAV_MSG_NO_MEMORY;
  if (name != nullptr && (!entryPath.append("/") || !entryPath.append(name)))
    return TAV_MSG_NO_MEMORY;
  unsigned mode = 0;
  if (!readMode(entryPath.getData(), how, &mode)) {
    const int error = errno;
    // An entry that vanished since the directory was read is simply gone;
    // anything else is worth a record.
    if (error != ENOENT)
      TAV_LOG(TavMessageGroup::kListing, "%s%s%d", TAV_MSG_ENTRY_UNREADABLE,
              entryPath.getData(), strerror(error), error);
    return TAV_MSG_NOT_FOUND;
  }
  printEntry(name != nullptr ? name : tav_basename(path), kindOf(mode));
  return 0;
}

uint32_t displayDirectory(const char* path, TavEntryReader how) {
  TavDir* dir = nullptr;
  const uint32_t rc = tav_opendir(path, &dir);
  if (rc == 0 && dir != nullptr) {
    // One entry at a time, in the order the directory yields them: nothing
    // is collected, so a huge directory costs no memory.
    for (const char* name = tav_readdir(dir); name != nullptr;
         name = tav_readdir(dir)) {
      if (name[0] == '.') continue;  // hidden, and "." and ".."
      displayFile(path, name, how);  // a failed member never stops the walk
    }
    tav_closedir(dir);
    return 0;
  }
  if (rc == TAV_MSG_DIR_NOT_FOUND || rc == TAV_MSG_NOT_A_DIR)
    return TAV_MSG_NOT_FOUND;
  char text[KZ_ERROR_TEXT_MAX];  // every catalogue text fits
  kz_error_inq_text(rc, text, nullptr);
  TAV_LOG(TavMessageGroup::kConfiguration, "%s%s%x", TAV_MSG_DIR_OPEN, path,
          text, rc);
  return TAV_MSG_NOT_FOUND;
}

}  // namespace

uint32_t tav_display(const char* path, bool contents, TavEntryReader how) {
  return contents ? displayDirectory(path, how)
                  : displayFile(path, nullptr, how);
}

uint32_t tav_apache_display_file(const char* path, const char* name) {
  return displayFile(path, name, TavEntryReader::kFileProperties);
}

uint32_t tav_display_file(const char* path, const char* name) {
  return displayFile(path, name, TavEntryReader::kStat);
}

uint32_t tav_apache_display_directory(const char* path) {
  return displayDirectory(path, TavEntryReader::kFileProperties);
}

uint32_t tav_display_directory(const char* path) {
  return displayDirectory(path, TavEntryReader::kStat);
}

void tav_print_virtual_directory(const char* name) {
  printEntry(name, TAV_ENTRY_DIRECTORY);
}
