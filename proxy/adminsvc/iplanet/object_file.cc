#include "object_file.h"

#include <stdio.h>
#include <string.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>

#include "tav_line_reader.h"
#include "tav_local_text.h"
#include "tav_listing.h"
#include "tav_report.h"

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
  const char* fn = tav_find_text(line, "fn=");
  if (fn == nullptr) return 0;
  fn += 3;
  if (*fn == '"') ++fn;
  if (strncmp(fn, "pfx2dir", 7) != 0 || (fn[7] != '"' && fn[7] != ' ')) {
    return 0;
  }
  const char* rest = fn + 7;
  const char* key = tav_find_text(rest, "from=");
  if (key != nullptr) {
    uint32_t rc = takeValue(key + 5, from);
    if (rc != 0) return rc;
  }
  key = tav_find_text(rest, "dir=");
  if (key != nullptr) return takeValue(key + 4, dir);
  return 0;
}

const char* tav_url_path(const char* document_root, const char* listing_path) {
  size_t skip = strlen(document_root);
  // The document root's own trailing "/" is also the URL path's leading
  // one; without it no prefix (they all begin with "/") could match.
  if (skip > 0 && document_root[skip - 1] == '/') --skip;
  const size_t available = strlen(listing_path);
  return listing_path + (skip < available ? skip : available);
}

const char* tav_prefix_child_name(const char* url_path,
                                  const TavLCPString& prefix, int* length) {
  const char* p = prefix.getData();
  int pLen = prefix.getLen();
  if (pLen > 0 && p[pLen - 1] == '/') --pLen;
  int urlLen = static_cast<int>(strlen(url_path));
  if (urlLen > 0 && url_path[urlLen - 1] == '/') --urlLen;

  // The last "/" of the prefix (without its own trailing one) must stand
  // exactly where the URL directory ends, with the same text before it.
  const char* slash = nullptr;
  for (const char* c = p + pLen; c > p;) {
    if (*--c == '/') {
      slash = c;
      break;
    }
  }
  if (slash == nullptr || slash - p != urlLen) return nullptr;
  if (memcmp(url_path, p, static_cast<size_t>(urlLen)) != 0) return nullptr;
  *length = pLen - urlLen - 1;
  // "/a//" names nothing below "/a": an empty name is no directory.
  if (*length == 0) return nullptr;
  return slash + 1;
}

bool tav_prefix_takes(const char* url_path, const TavLCPString& prefix) {
  const int pLen = prefix.getLen();
  if (strncmp(url_path, prefix.getData(), static_cast<size_t>(pLen)) != 0) {
    return false;
  }
  const char next = url_path[pLen];
  return next == 0 || next == '/' || prefix.getData()[pLen - 1] == '/';
}

uint32_t tav_process_pfx2dir_entry_with(TavAllocator* allocator,
                                        const char* document_root,
                                        const char* listing_path,
                                        TavLCPString& prefix,
                                        TavLCPString& directory,
                                        bool list_contents, int* handled) {
  *handled = 0;
  const char* url = tav_url_path(document_root, listing_path);
  if (list_contents) {
    int length = 0;
    const char* name = tav_prefix_child_name(url, prefix, &length);
    if (name != nullptr) {
      TavLCPString child;
      if (!child.set(name, length)) return TAV_MSG_NO_MEMORY;
      tav_print_virtual_directory(child.getData());
    }
  }
  if (!tav_prefix_takes(url, prefix)) return 0;

  // The rest of the URL path goes on the directory as it is: "/cgi-bin"
  // -> "/opt/cgi" and "/cgi-bin/" -> "/opt/cgi/" both map "/cgi-bin/x" to
  // "/opt/cgi/x".
  TavLCPString mapped(allocator);
  if (!mapped.append(directory) || !mapped.append(url + prefix.getLen())) {
    return TAV_MSG_NO_MEMORY;
  }
  const uint32_t rc = list_contents
                          ? tav_display_directory(mapped.getData())
                          : tav_display_file(mapped.getData(), nullptr);
  *handled = 1;
  return rc;
}

uint32_t tav_process_pfx2dir_entry(const char* document_root,
                                   const char* listing_path,
                                   TavLCPString& prefix,
                                   TavLCPString& directory,
                                   bool list_contents, int* handled) {
  return tav_process_pfx2dir_entry_with(nullptr, document_root, listing_path,
                                        prefix, directory, list_contents,
                                        handled);
}

uint32_t tav_process_object_file(const char* server_name,
                                 const char* object_file,
                                 const char* document_root,
                                 const char* listing_path,
                                 bool list_contents) {
  FILE* file = fopen(object_file, "r");
  if (file == nullptr) {
    TAV_REPORT(TavMessageGroup::kConfiguration, "%s%s", TAV_MSG_OBJFILE_OPEN,
               server_name, object_file);
    return TAV_MSG_NOT_FOUND;
  }
  uint32_t rc = 0;
  int handled = 0;
  {
    TavLineReader reader(file);
    TavLCPString from;
    TavLCPString dir;
    const char* line;
    while (rc == 0 && handled == 0 && (line = reader.next()) != nullptr) {
      rc = tav_read_pfx2dir_line(line, &from, &dir);
      if (rc == 0 && from.getLen() != 0 && dir.getLen() != 0) {
        rc = tav_process_pfx2dir_entry(document_root, listing_path, from, dir,
                                       list_contents, &handled);
      }
    }
    if (rc == 0 && handled == 0 && reader.status() != 0) {
      // Mappings past the failure would be missed: listing the unmapped path
      // then would show the wrong directory.
      rc = reader.status();
      if (rc == TAV_MSG_NOT_FOUND) {
        TAV_REPORT(TavMessageGroup::kConfiguration, "%s%s", TAV_MSG_OBJFILE_OPEN,
               server_name, object_file);
      }
    }
  }
  fclose(file);
  if (rc != 0 || handled != 0) return rc;
  return list_contents ? tav_display_directory(listing_path)
                       : tav_display_file(listing_path, nullptr);
}
