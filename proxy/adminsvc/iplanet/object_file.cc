#include "object_file.h"

#include <stdio.h>
#include <string.h>

#include <kzsvc/tav_messages.h>

#include "tav_line_reader.h"
#include "tav_local_text.h"
#include "tav_listing.h"
#include "tav_report.h"
#include "tav_url_prefix.h"

namespace {

// The value right after a key: up to the closing quote when it opens with
// one, else up to a blank, a tab or the end of the line. A quote that is
// never closed gives no value.
uint32_t takeValue(const char* value, TavLCPString* out) {
  const char* end;
  if (*value == '"') {
    ++value;
    end = strchr(value, '"');
    if (end == nullptr) return 0;
  } else {
    end = value + strcspn(value, " \t");
  }
  if (!out->set(value, static_cast<int>(end - value))) return TAV_MSG_NO_MEMORY;
  return 0;
}

}  // namespace

uint32_t tav_read_pfx2dir_line(const char* line, TavLCPString* from,
                               TavLCPString* dir) {
  from->reset();
  dir->reset();
  static const char kNameTrans[] = "NameTrans ";
  if (strncmp(line, kNameTrans, sizeof kNameTrans - 1) != 0) return 0;
  static const char kFn[] = "fn=";
  const char* fn = tav_find_text(line, kFn);
  if (fn == nullptr) return 0;
  fn += sizeof kFn - 1;
  if (*fn == '"') ++fn;
  static const char kPfx2dir[] = "pfx2dir";
  if (strncmp(fn, kPfx2dir, sizeof kPfx2dir - 1) != 0) return 0;
  const char* rest = fn + sizeof kPfx2dir - 1;
  if (*rest != '"' && *rest != ' ') return 0;
  static const char kFrom[] = "from=";
  const char* key = tav_find_text(rest, kFrom);
  if (key != nullptr) {
    uint32_t rc = takeValue(key + sizeof kFrom - 1, from);
    if (rc != 0) return rc;
  }
  static const char kDir[] = "dir=";
  key = tav_find_text(rest, kDir);
  if (key != nullptr) return takeValue(key + sizeof kDir - 1, dir);
  return 0;
}

namespace {

// The result of an object file that cannot be opened or read whole: its
// mappings are unknown, and listing the unmapped path then would show the
// wrong directory. The record names the file and why (none when memory ran
// out holding a line, which says nothing about the file).
uint32_t unreadable(const TavObjectFile& objectFile,
                    const TavLineReader& reader) {
  if (reader.fileFailed()) {
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_OBJFILE_OPEN,
               objectFile.serverName, objectFile.path, reader.failure());
  }
  return reader.status();
}

// Reads the object file line by line and hands on every complete pfx2dir
// mapping, in file order, until the visitor has what it needs: it is read
// no further than that.
uint32_t walkObjectFile(void* state, const TavMappingVisitor& visitor) {
  const TavObjectFile& objectFile = *static_cast<const TavObjectFile*>(state);
  TavLineReader reader;
  if (!reader.open(objectFile.path)) return unreadable(objectFile, reader);
  uint32_t rc = 0;
  bool stop = false;
  TavLCPString from;
  TavLCPString dir;
  TavPrefixMapping mapping = {&from, &dir, {objectFile.path, 0}};
  const char* line;
  while (rc == 0 && !stop && (line = reader.next()) != nullptr) {
    mapping.origin.line = static_cast<unsigned>(reader.lineNumber());
    rc = tav_read_pfx2dir_line(line, &from, &dir);
    if (rc == 0 && from.getLen() != 0 && dir.getLen() != 0)
      rc = visitor.visit(visitor.context, mapping, &stop);
  }
  if (rc == 0 && !stop && reader.status() != 0)
    rc = unreadable(objectFile, reader);
  return rc;
}

}  // namespace

TavMappingSource tav_object_file_mappings(TavObjectFile* file) {
  return {walkObjectFile, file};
}

TavWebSpace tav_object_file_web_space(const char* documentRoot,
                                      TavObjectFile* objectFile) {
  return {documentRoot, TavRootSlash::kStartsUrlPath, TavPrefixMatch::kFirst,
          objectFile != nullptr ? tav_object_file_mappings(objectFile)
                                : TavMappingSource{nullptr, nullptr}};
}
