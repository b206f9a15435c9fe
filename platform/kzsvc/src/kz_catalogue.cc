#include "kz_catalogue.h"

#include <kzsvc/tav_messages.h>

namespace {

constexpr int kCatalogueSize =
    static_cast<int>(sizeof kKzCatalogue / sizeof kKzCatalogue[0]);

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
    const KzMessage& m = kKzCatalogue[i];
    int count = countTypes(m.types);
    if (count < 0 || count > kKzMaxArguments) return false;
    if (!placeholdersInOrder(m.text, count)) return false;
    if (textLength(m.text) + 1 > KZ_ERROR_TEXT_MAX) return false;
    if (m.level < KZ_LEVEL_FATAL || m.level >= KZ_LEVEL_COUNT) return false;
    for (int j = 0; j < i; ++j) {
      if (kKzCatalogue[j].code == m.code) return false;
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

const KzMessage* kz_catalogue_entries(int* count) {
  *count = kCatalogueSize;
  return kKzCatalogue;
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
  const KzMessage* message = kz_catalogue_entry(code);
  return message != nullptr ? message->level : KZ_LEVEL_ERROR;
}

char* kz_error_inq_text(uint32_t code, char* buffer, void* /*reserved*/) {
  if (buffer == nullptr) return nullptr;
  KzTextBuffer out(buffer, KZ_ERROR_TEXT_MAX);
  const KzMessage* message = kz_catalogue_entry(code);
  if (message != nullptr) {
    out.append(message->text);
  } else {
    kz_unknown_text(code, &out);
  }
  return buffer;
}
