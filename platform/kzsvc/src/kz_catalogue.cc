#include "kz_catalogue.h"

#include <string.h>

#include <kzsvc/tav_messages.h>

namespace {

constexpr KzMessage kCatalogue[] = {
    // Listing and program codes.
    {TAV_MSG_NOT_FOUND, KZ_LEVEL_ERROR, "",
     "The configuration or the requested entry was not found or cannot be "
     "read, or the listing path lies outside the document root."},
    {TAV_MSG_NO_MEMORY, KZ_LEVEL_FATAL, "",
     "Memory is exhausted, or a string cannot grow."},
    {TAV_MSG_ENTRY_UNREADABLE, KZ_LEVEL_ERROR, "%s%s%d",
     "The type and permissions of \"%1\" cannot be read: %2 (error %3)."},
    {TAV_MSG_USAGE, KZ_LEVEL_ERROR, "%s",
     "Usage: %1 <listing-path> <server-name> [<log-file>] [-d]"},
    // Passed over by the listing without a message; should one ever be
    // logged it is a detail, not a failure.
    {TAV_MSG_DIR_NOT_FOUND, KZ_LEVEL_NOTICE_VERBOSE, "",
     "The directory does not exist."},
    {TAV_MSG_NOT_A_DIR, KZ_LEVEL_NOTICE_VERBOSE, "",
     "The path is not a directory."},
    {TAV_MSG_PATH_OUTSIDE, KZ_LEVEL_ERROR, "%s%s",
     "The listing path \"%1\" does not lie inside the document root "
     "\"%2\"."},
    {TAV_MSG_PATH_CLIMBS, KZ_LEVEL_ERROR, "%s%s",
     "The listing path \"%1\" is refused: a \"..\" component follows the "
     "document root \"%2\"."},
    {TAV_MSG_PATH_MISSING, KZ_LEVEL_ERROR, "%s%s%s",
     "\"%1\" cannot be listed: %2 (listing path \"%3\")."},
    // The result's text (%4) is a catalogue text of its own, a sentence.
    {TAV_MSG_RUN_FAILED, KZ_LEVEL_ERROR, "%s%x%s",
     "The run with the arguments \"%1\" failed with 0x%2: %3"},

    // Configuration codes.
    {TAV_MSG_OBJFILE_OPEN, KZ_LEVEL_ERROR, "%s%s%s",
     "The object file of the virtual server \"%1\" cannot be opened: "
     "\"%2\" (%3)."},
    {TAV_MSG_NO_VHOST, KZ_LEVEL_ERROR, "%s%s%s%s",
     "No server of the configuration \"%1\" with a document root answers "
     "to the name \"%2\". Names it knows: %3. Files read: %4."},
    // The status text (%2) is a catalogue text of its own, a sentence.
    {TAV_MSG_DIR_OPEN, KZ_LEVEL_ERROR, "%s%s%x",
     "The directory \"%1\" cannot be opened. %2 Status: 0x%3."},
    {TAV_MSG_CONFIG_OPEN, KZ_LEVEL_ERROR, "%s%s",
     "The configuration file \"%1\" cannot be opened: %2."},
    {TAV_MSG_NO_STANZA, KZ_LEVEL_ERROR, "%s%s",
     "The stanza [%1] is missing in \"%2\"."},
    {TAV_MSG_NO_KEY, KZ_LEVEL_ERROR, "%s%s%s",
     "The key \"%1\" is missing in the stanza [%2] of \"%3\"."},
    {TAV_MSG_STZ_NO_STATUS, KZ_LEVEL_ERROR, "",
     "A stanza or key is missing in the configuration file, which reports "
     "no status of its own."},
    {TAV_MSG_NO_VSERVER, KZ_LEVEL_ERROR, "%s%s%s%s",
     "The virtual server \"%1\" is not defined by any server instance "
     "under \"%2\". Instances read: %3. Virtual servers: %4."},
    // The walk goes on with the next instance.
    {TAV_MSG_XML_MALFORMED, KZ_LEVEL_WARNING, "%s%d%s",
     "The file \"%1\" is not well-formed XML (line %2: %3); its instance is "
     "passed over."},
    {TAV_MSG_VS_UNUSABLE, KZ_LEVEL_ERROR, "%s%s%d%s",
     "The virtual server \"%1\" of \"%2\", line %3, cannot be used: %4."},
    // An Include that cannot be followed is skipped; the reading goes on.
    {TAV_MSG_INCLUDE_MISSING, KZ_LEVEL_WARNING, "%s%d%s",
     "\"%1\", line %2: Include \"%3\" names no file; it is skipped."},
    {TAV_MSG_INCLUDE_OPEN, KZ_LEVEL_WARNING, "%s%d%s%s",
     "\"%1\", line %2: \"%3\" cannot be read (%4); it is skipped."},
    {TAV_MSG_INCLUDE_DEPTH, KZ_LEVEL_WARNING, "%s%d%s%d",
     "\"%1\", line %2: \"%3\" is not read: includes are nested more than "
     "%4 levels deep."},
    {TAV_MSG_INCLUDE_LOOP, KZ_LEVEL_WARNING, "%s%d%s",
     "\"%1\", line %2: \"%3\" includes itself; it is not read again."},
    {TAV_MSG_NO_APACHE_CONFIG, KZ_LEVEL_ERROR, "%s%s%s",
     "No Apache configuration file was found: neither \"%1\" nor \"%2\" "
     "nor \"%3\" exists."},
    {TAV_MSG_NO_DOCUMENT_ROOT, KZ_LEVEL_ERROR, "%s%s",
     "The server that \"%1\" selects in \"%2\" has no DocumentRoot, and the "
     "main server has none to lend it."},

    // The support library's own failures.
    {TAV_MSG_STZ_NO_FILE, KZ_LEVEL_ERROR, "",
     "The stanza file does not exist."},
    {TAV_MSG_STZ_ACCESS, KZ_LEVEL_ERROR, "",
     "Permission to read the stanza file is denied."},
    {TAV_MSG_STZ_OPEN, KZ_LEVEL_ERROR, "", "The stanza file cannot be opened."},
    {TAV_MSG_STZ_READ, KZ_LEVEL_ERROR, "", "The stanza file cannot be read."},
    {TAV_MSG_STZ_MEMORY, KZ_LEVEL_FATAL, "",
     "Memory is exhausted while the stanza file is read."},
    {TAV_MSG_STZ_STANZA_MISSING, KZ_LEVEL_ERROR, "",
     "The requested stanza is not in the stanza file."},
    {TAV_MSG_STZ_ENTRY_MISSING, KZ_LEVEL_ERROR, "",
     "The requested entry is not in the stanza."},
    {TAV_MSG_DIR_ACCESS, KZ_LEVEL_ERROR, "",
     "Permission to open the directory is denied."},
    {TAV_MSG_DIR_LOOP, KZ_LEVEL_ERROR, "",
     "The directory path has too many levels of symbolic links."},
    {TAV_MSG_DIR_NAME_TOO_LONG, KZ_LEVEL_ERROR, "",
     "The directory path is too long."},
    {TAV_MSG_DIR_FAILED, KZ_LEVEL_ERROR, "", "The directory cannot be opened."},
    {TAV_MSG_DIR_MEMORY, KZ_LEVEL_FATAL, "",
     "Memory is exhausted while the directory is opened."},
    {TAV_MSG_RESOLVE_FAILED, KZ_LEVEL_WARNING, "",
     "The host name cannot be resolved."},
    {TAV_MSG_RESOLVE_TIMEOUT, KZ_LEVEL_WARNING, "",
     "Resolving the host name timed out."},
    {TAV_MSG_ROUTING_SYNTAX, KZ_LEVEL_ERROR, "",
     "The log routing text is malformed; expected LEVEL:FILE:path, "
     "LEVEL:GOESTO:LEVEL or LEVEL:DISCARD:-."},
    {TAV_MSG_OUTPUT_FAILED, KZ_LEVEL_ERROR, "%s%s",
     "The listing cannot be written to %1: %2."},
    {TAV_MSG_LINE_IGNORED, KZ_LEVEL_WARNING, "%s%d%s",
     "\"%1\", line %2, is ignored: %3."},
};

constexpr int kCatalogueSize =
    static_cast<int>(sizeof kCatalogue / sizeof kCatalogue[0]);

// Number of arguments a types text names, or -1 when it is not a sequence
// of "%s", "%d" and "%x".
constexpr int countTypes(const char* types) {
  int count = 0;
  for (const char* p = types; *p != '\0'; p += 2) {
    if (p[0] != '%' || (p[1] != 's' && p[1] != 'd' && p[1] != 'x')) return -1;
    ++count;
  }
  return count;
}

constexpr size_t textLength(const char* text) {
  size_t length = 0;
  while (text[length] != '\0') ++length;
  return length;
}

// True when the text shows %1 .. %count, each once and in that order, and
// has no other '%' than "%%".
constexpr bool placeholdersInOrder(const char* text, int count) {
  int next = 1;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p != '%') continue;
    ++p;
    if (*p == '%') continue;
    if (*p != '0' + next) return false;
    ++next;
  }
  return next == count + 1;
}

constexpr bool catalogueIsSound() {
  for (int i = 0; i < kCatalogueSize; ++i) {
    const KzMessage& m = kCatalogue[i];
    int count = countTypes(m.types);
    if (count < 0 || count > kKzMaxArguments) return false;
    if (!placeholdersInOrder(m.text, count)) return false;
    if (textLength(m.text) + 1 > KZ_ERROR_TEXT_MAX) return false;
    if (m.level < KZ_LEVEL_FATAL || m.level >= KZ_LEVEL_COUNT) return false;
    for (int j = 0; j < i; ++j) {
      if (kCatalogue[j].code == m.code) return false;
    }
  }
  return true;
}

// Callers pass arguments by the catalogue's types, and kz_error_inq_text
// fills 160-character buffers without being told their size: an entry that
// breaks either rule must not build.
static_assert(catalogueIsSound(),
              "catalogue entry with bad types, placeholders, level, length "
              "or a duplicate code");

union Argument {
  const char* text;
  int number;
  unsigned hex;
};

}  // namespace

const KzMessage* kz_find_message(uint32_t code) {
  for (const KzMessage& m : kCatalogue) {
    if (m.code == code) return &m;
  }
  return nullptr;
}

const KzMessage* kz_catalogue_entries(int* count) {
  *count = kCatalogueSize;
  return kCatalogue;
}

bool kz_types_agree(const KzMessage& message, const char* types) {
  return strcmp(types != nullptr ? types : "", message.types) == 0;
}

void kz_fill_text(const KzMessage& message, va_list args, KzTextBuffer* out) {
  // All arguments are read first, in the caller's order; the text may then
  // use them as it likes.
  Argument values[kKzMaxArguments];
  int count = 0;
  for (const char* t = message.types; *t != '\0'; t += 2, ++count) {
    switch (t[1]) {
      case 's': values[count].text = va_arg(args, const char*); break;
      case 'd': values[count].number = va_arg(args, int); break;
      default: values[count].hex = va_arg(args, unsigned); break;
    }
  }

  const char* run = message.text;
  for (const char* p = message.text;; ++p) {
    if (*p != '%' && *p != '\0') continue;
    out->append(run, static_cast<size_t>(p - run));
    if (*p == '\0') return;
    ++p;
    run = p + 1;
    if (*p == '%') {
      out->appendChar('%');
      continue;
    }
    // The placeholders were checked when the catalogue was built.
    int index = *p - '1';
    switch (message.types[2 * index + 1]) {
      case 's': {
        const char* text = values[index].text;
        out->appendEscaped(text != nullptr ? text : "(null)");
        break;
      }
      case 'd': out->appendFormat("%d", values[index].number); break;
      default: out->appendFormat("%x", values[index].hex); break;
    }
  }
}

void kz_unknown_text(uint32_t code, KzTextBuffer* out) {
  out->appendFormat("Unknown message code 0x%08x.",
                    static_cast<unsigned>(code));
}

KzSvcLevel kz_message_level(uint32_t code) {
  const KzMessage* message = kz_find_message(code);
  return message != nullptr ? message->level : KZ_LEVEL_ERROR;
}

char* kz_error_inq_text(uint32_t code, char* buffer, void* /*reserved*/) {
  if (buffer == nullptr) return nullptr;
  KzTextBuffer out(buffer, KZ_ERROR_TEXT_MAX);
  const KzMessage* message = kz_find_message(code);
  if (message != nullptr) {
    out.append(message->text);
  } else {
    kz_unknown_text(code, &out);
  }
  return buffer;
}
