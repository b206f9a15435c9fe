// The stanza reader (quorvel.conf) on any content: opens, looks up a stanza
// and a key taken from the input, and checks what a lookup may give.
#include <string.h>

#include <fuzzer/FuzzedDataProvider.h>
#include <kztav/kztav_proxy.h>

#include "fuzz_support.h"

namespace {

// Writes the input's last part to a memory file, opens it as stanzas and makes four possible
// lookups on one handle: the stanza and key from the input, each beside a fixed name. A missing
// stanza or entry is an accepted answer, but the handle must report it through its status and stay
// usable for the next lookup. What is found is compared with the raw content.
bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' ||
         c == '\f';
}

}  // namespace

FUZZ_QUIET_LOG_AT_START()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MemoryFile file;
  FuzzedDataProvider input(data, size);
  // Names are C strings.
  const std::string stanza = input.ConsumeRandomLengthString(32).c_str();
  const std::string key = input.ConsumeRandomLengthString(32).c_str();
  const std::string content = input.ConsumeRemainingBytesAsString();
  file.write(content);

  uint32_t status = 0;
  TavStzFile* stz = tavStzFileOpen(file.path(), 1, &status);
  FUZZ_CHECK(stz != nullptr, "a regular file always opens");
  FUZZ_CHECK(status == 0, "status after a good open");
  for (const std::string& name : {stanza, std::string("tavconfig")}) {
    if (!tavStzMoveStanza(stz, name.c_str())) {
      FUZZ_CHECK(stz->status == TAV_MSG_STZ_STANZA_MISSING, "stanza status");
      FUZZ_CHECK(stz->entry == nullptr && stz->value == nullptr,
                 "a failed move leaves no entry");
      continue;
    }
    // The header must be in the file, as written between brackets.
    FUZZ_CHECK(content.find(name) != std::string::npos,
               "a stanza that is not in the file");
    for (const std::string& k : {key, std::string("install-dir")}) {
      if (!tavStzMoveEntryInStanza(stz, k.c_str())) {
        FUZZ_CHECK(stz->status == TAV_MSG_STZ_ENTRY_MISSING, "entry status");
        continue;
      }
      FUZZ_CHECK(stz->entry != nullptr && stz->value != nullptr,
                 "a found entry has a value");
      // An empty key must not be found. It is tested on its own because find succeeds for empty
      // text in any content.
      FUZZ_CHECK(!k.empty() && content.find(k) != std::string::npos,
                 "an entry that is not in the file");
      const std::string value = stz->value;
      // Emptiness comes first, as front and back need a character. Blanks inside are allowed: "a
      // b" passes, "a " does not.
      FUZZ_CHECK(
          value.empty() || (!isBlank(value.front()) && !isBlank(value.back())),
          "value not trimmed: [" + value + "]");
      FUZZ_CHECK(value.find('\n') == std::string::npos, "value spans lines");
      // The value must stand in the file byte for byte, so a reader that rewrote it, say by
      // resolving escapes, would fail here.
      FUZZ_CHECK(content.find(value) != std::string::npos,
                 "a value that is not in the file");
    }
  }
  tavStzFileClose(stz);
  return 0;
}
