// What the fuzz targets share: a file in memory that readers open by path,
// a quiet log, and oracles written apart from the code they check (a UTF-8
// validator, a checker of the XML entry line).
#ifndef QUORVEL_FUZZ_FUZZ_SUPPORT_H
#define QUORVEL_FUZZ_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>

#include <string>

// A regular file that lives in memory (memfd), reachable by a path like any
// configuration file, so the readers run as they do on disk without disk
// traffic.
class MemoryFile {
 public:
  MemoryFile();
  ~MemoryFile();
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Replaces the content.
  void write(const void* data, size_t size);
  void write(const std::string& text) { write(text.data(), text.size()); }
  const char* path() const { return path_; }

 private:
  int fd_;
  char path_[64];
};

// A directory of its own for files that a reader opens by name and that
// name each other (an Apache configuration and what it includes); in
// memory (/dev/shm) where it can be. Removed with its files at the end.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  // Replaces the content of root/name.
  void write(const std::string& name, const std::string& content);
  void remove(const std::string& name);

 private:
  std::string root_;
};

// Routes every log level to DISCARD: warnings for malformed lines would
// otherwise flood the fuzzer's output.
void quietLog();

// Aborts with `why` when `condition` is false: a finding of the fuzzer.
#define FUZZ_CHECK(condition, why) \
  fuzzCheck((condition), #condition, (why), __FILE__, __LINE__)
void fuzzCheck(bool condition, const char* expression, const std::string& why,
               const char* file, int line);

// True when `text` is UTF-8 as the standard defines it: shortest forms
// only, no surrogates, nothing beyond U+10FFFF.
bool isValidUtf8(const std::string& text);

// Checks one line of the listing: <entry name="NAME" type="TYPE"/>. True
// when it is well-formed XML of that shape, with every character one that
// XML 1.0 allows, every reference well-formed and the name one line; then
// `name` holds the name with its references resolved (UTF-8) and `type`
// the type. Otherwise false with `why` set.
bool parseEntryLine(const std::string& line, std::string* name,
                    std::string* type, std::string* why);

#endif  // QUORVEL_FUZZ_FUZZ_SUPPORT_H
