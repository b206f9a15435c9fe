#include <kztav/tav_strsupport.h>

#include <string.h>

TavDefaultComparator tav_strcmp;
TavDefaultHasher tav_string_hasher;

int TavDefaultComparator::compare(const char* a, const char* b, int n) {
  if (n <= 0) return 0;
  return strncmp(a, b, static_cast<size_t>(n));
}

// FNV-1a over the bytes: cheap, and every byte reaches every bit.
unsigned int TavDefaultHasher::hash(const char* text, int length) {
  unsigned int h = 2166136261u;
  for (int i = 0; i < length; ++i) {
    h ^= static_cast<unsigned char>(text[i]);
    h *= 16777619u;
  }
  return h;
}
