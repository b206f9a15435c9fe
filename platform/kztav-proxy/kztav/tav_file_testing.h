// Test-only: what the library hands to the hook of ignored lines.
#ifndef KZTAV_TAV_FILE_TESTING_H
#define KZTAV_TAV_FILE_TESTING_H

#include <string>
#include <vector>

#include <kztav/tav_file.h>

// While one lives, the hook of ignored lines is its own: each warning is
// kept as "path:line: reason".
class IgnoredLines {
 public:
  IgnoredLines() { tav_set_line_ignored_hook(&IgnoredLines::add, this); }
  ~IgnoredLines() { tav_set_line_ignored_hook(nullptr, nullptr); }
  IgnoredLines(const IgnoredLines&) = delete;
  IgnoredLines& operator=(const IgnoredLines&) = delete;

  std::vector<std::string> told;

 private:
  static void add(void* context, const char* path, int line,
                  const char* reason) {
    static_cast<IgnoredLines*>(context)->told.push_back(
        std::string(path) + ":" + std::to_string(line) + ": " + reason);
  }
};

#endif  // KZTAV_TAV_FILE_TESTING_H
