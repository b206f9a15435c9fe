// Low-level helpers for tests that touch files and standard streams: a
// throw-away directory tree, whole files, lines of a text, and a captured
// standard stream. They know nothing of the programs.
#ifndef QUORVEL_TESTS_TEST_FILES_H
#define QUORVEL_TESTS_TEST_FILES_H

#include <stdio.h>

#include <string>
#include <vector>

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it
// when the object goes.
class TempTree {
 public:
  TempTree();
  ~TempTree();
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& root() const { return root_; }
  // root + "/" + relative
  std::string path(const std::string& relative) const;

  // Parent directories are created as needed.
  void writeFile(const std::string& relative, const std::string& content,
                 int mode = 0644);
  void mkdir(const std::string& relative, int mode = 0755);
  void symlink(const std::string& target, const std::string& relative);
  void chmod(const std::string& relative, int mode);
  void mkfifo(const std::string& relative);

  // writeFile, then the file's path.
  std::string file(const std::string& relative, const std::string& content);
  // Contents of root/relative ("" when missing).
  std::string readFile(const std::string& relative) const;

 private:
  std::string root_;
};

// Contents of the file at `path` ("" when missing).
std::string readFile(const std::string& path);

// Splits text into its lines (without the newline characters); a last line
// without its newline counts too, so a cut line shows.
std::vector<std::string> lines(const std::string& text);

// `s` with every `from` replaced by `to` (fills in fixture templates).
std::string replaceAll(std::string s, const std::string& from,
                       const std::string& to);

// What this process writes to `stream` (stdout or stderr) while the object
// lives, kept in a temporary file rather than a pipe so that a long text
// cannot block the writer.
class StreamCapture {
 public:
  explicit StreamCapture(FILE* stream);
  ~StreamCapture();
  StreamCapture(const StreamCapture&) = delete;
  StreamCapture& operator=(const StreamCapture&) = delete;

  // Ends the capture and gives what was written.
  std::string text();

 private:
  void restore();

  FILE* stream_;
  int saved_ = -1;
  int file_ = -1;
};

#endif  // QUORVEL_TESTS_TEST_FILES_H
