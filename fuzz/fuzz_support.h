// What the fuzz targets share: a file in memory that readers open by path,
// a quiet log, and oracles written apart from the code they check (a UTF-8
// validator, a checker of the XML entry line).
#ifndef QUORVEL_FUZZ_FUZZ_SUPPORT_H
#define QUORVEL_FUZZ_FUZZ_SUPPORT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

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
// name each other (an Apache configuration and what it includes, the
// instances of an install directory); in memory (/dev/shm) where it can
// be. Removed with everything in it at the end.
class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::string& root() const { return root_; }
  std::string path(const std::string& name) const { return root_ + "/" + name; }
  // Replaces the content of root/name ("a/b/c.conf": the directories on
  // the way are made).
  void write(const std::string& name, const std::string& content);
  // Makes root/name a symbolic link to `target`.
  void symlink(const std::string& target, const std::string& name);
  // Removes root/name, a directory with everything in it (links are
  // removed, never followed); nothing when it does not exist.
  void remove(const std::string& name);
  // Removes everything in the directory, which stays.
  void clear();

 private:
  void makeParents(const std::string& name);

  std::string root_;
};

// An install tree of the programs whose quorvel.conf names `installDir`,
// made in a directory of its own, which the programs take for their own
// (their location is read from a link to an executable in its bin/), so
// that the install-directory lookup of a run reads no file of the machine.
class FuzzInstallTree {
 public:
  explicit FuzzInstallTree(const std::string& installDir);
  ~FuzzInstallTree();
  FuzzInstallTree(const FuzzInstallTree&) = delete;
  FuzzInstallTree& operator=(const FuzzInstallTree&) = delete;

 private:
  TempDirectory dir_;
};

// What a function prints on standard output while the capture lives.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Ends the capture (standard output is what it was) and gives what was
  // written.
  std::string finish();

 private:
  int saved_ = -1;
  int fd_ = -1;
};

// Checks the text of a report for a person (--servers): valid UTF-8,
// lines ended by a line feed, no other C0 control character, DEL or C1
// control character (configured text shows them escaped). `why` tells the
// first fault.
bool isPrintableReport(const std::string& text, std::string* why);

// Checks what a report of --servers ended with: 0, TAV_MSG_NOT_FOUND or
// TAV_MSG_NO_MEMORY, and a printable text (isPrintableReport).
void checkReport(uint32_t rc, const std::string& report);

// The report of --servers a configuration reader makes
// (reportChoice(requested) when `choice`, else reportServers()), captured
// and checked (checkReport).
template <class Reader>
std::string checkedReport(Reader& reader, bool choice, const char* requested) {
  StdoutCapture capture;
  const uint32_t rc =
      choice ? reader.reportChoice(requested) : reader.reportServers();
  const std::string report = capture.finish();
  checkReport(rc, report);
  return report;
}

// The lines of `text`, without their line feeds.
std::vector<std::string> linesOf(const std::string& text);

// `text` with the escapes of a report undone (\\, \n, \t, \r, \xHH).
std::string unescapeReport(const std::string& text);

// A stream that reads `content`, for readers that take a FILE*.
FILE* streamOf(const std::string& content);

// Routes every log level to DISCARD: warnings for malformed lines would
// otherwise flood the fuzzer's output.
void quietLog();

// The start of a target that runs readers which log: a quiet log.
#define FUZZ_QUIET_LOG_AT_START()                      \
  extern "C" int LLVMFuzzerInitialize(int*, char***) { \
    quietLog();                                        \
    return 0;                                          \
  }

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
