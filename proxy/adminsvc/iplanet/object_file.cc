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

// Reads the object file line by line and hands on every complete pfx2dir
// mapping, in file order, until the visitor has what it needs: it is read
// no further than that.
uint32_t walkObjectFile(void* state, const TavMappingVisitor& visitor) {
  const TavObjectFile& objectFile = *static_cast<const TavObjectFile*>(state);
  TavLineReader reader;
  if (!reader.open(objectFile.path)) {
    if (reader.status() == TAV_MSG_NO_MEMORY) return TAV_MSG_NO_MEMORY;
    TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_OBJFILE_OPEN,
               objectFile.serverName, objectFile.path, reader.failure());
    return TAV_MSG_NOT_FOUND;
  }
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
  if (rc == 0 && !stop && reader.status() != 0) {
    // Mappings past the failure would be missed: listing the unmapped path
    // then would show the wrong directory.
    rc = reader.status();
    if (rc == TAV_MSG_NOT_FOUND) {
      TAV_REPORT(TavMessageGroup::kConfiguration, TAV_MSG_OBJFILE_OPEN,
                 objectFile.serverName, objectFile.path, reader.failure());
    }
  }
  return rc;
}

}  // namespace

TavMappingSource tav_object_file_mappings(TavObjectFile* file) {
  return {walkObjectFile, file};
}

TavWebSpace tav_object_file_web_space(const char* documentRoot,
                                      TavObjectFile* objectFile) {
  return {documentRoot, TavRootSlash::kStartsUrlPath, TavPrefixMatch::kFirst,
          tav_object_file_mappings(objectFile)};
}

uint32_t tav_process_pfx2dir_entry_with(TavAllocator* allocator,
                                        const char* document_root,
                                        const char* listing_path,
                                        TavLCPString& prefix,
                                        TavLCPString& directory,
                                        bool list_contents, int* handled) {
  *handled = 0;
  TavPrefixPass pass(
      tav_url_path(document_root, listing_path, TavRootSlash::kStartsUrlPath),
      TavPrefixMatch::kFirst, TavPrefixPass::stepsFor(list_contents),
      allocator);
  bool stop = false;
  const uint32_t rc = pass.offer({&prefix, &directory, {}}, &stop);
  if (rc != 0 || !pass.chosen()) return rc;
  *handled = 1;
  return tav_display(pass.mappedPath().getData(), list_contents,
                     TavEntryReader::kStat);
}

uint32_t tav_process_pfx2dir_entry(const char* document_root,
                                   const char* listing_path,
                                   TavLCPString& prefix,
                                   TavLCPString& directory, bool list_contents,
                                   int* handled) {
  return tav_process_pfx2dir_entry_with(nullptr, document_root, listing_path,
                                        prefix, directory, list_contents,
                                        handled);
}

uint32_t tav_process_object_file(const char* server_name,
                                 const char* object_file,
                                 const char* document_root,
                                 const char* listing_path, bool list_contents) {
  TavObjectFile objectFile = {server_name, object_file};
  TavListingRequest request;
  request.path = listing_path;
  request.contents = list_contents;
  request.entries = TavEntryReader::kStat;
  return tav_list_mapped(request,
                         tav_object_file_web_space(document_root, &objectFile));
}
