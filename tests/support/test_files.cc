/*
 * Gives tests a temporary directory tree, whole-file reading, text splitting and replacing, and
 * the capture of a standard stream. Paths handed to TempTree are relative to its root, and the
 * methods that create entries make missing parents first. StreamCapture works on descriptors: it
 * points the stream's descriptor at an unlinked temporary file and puts the old one back before
 * the text is read.
 */
#include "test_files.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// An empty TMPDIR counts as unset. The X's in the result are overwritten in place by mkdtemp or
// mkstemp.
std::string tempTemplate(const char* name) {
  const char* tmp = getenv("TMPDIR");
  return std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/" + name;
}

// Called by nftw for each entry; a result other than 0 stops the walk.
int removeEntry(const char* path, const struct stat*, int, struct FTW*) {
  ::chmod(path, 0700);  // a test may have taken rights away
  return ::remove(path);
}

// Makes each directory that is followed by a slash: "/t/a/b" gives "/t" and "/t/a", but not "b".
// Those that exist already just make mkdir fail, which is ignored.
void makeParents(const std::string& path) {
  for (size_t i = 1; i < path.size(); ++i) {
    if (path[i] == '/') ::mkdir(path.substr(0, i).c_str(), 0755);
  }
}

}  // namespace

TempTree::TempTree() {
  std::string name = tempTemplate("quorvel-test-XXXXXX");
  // On failure root_ stays empty, and the destructor then removes nothing.
  if (mkdtemp(&name[0]) == nullptr) {
    ADD_FAILURE() << "mkdtemp: " << strerror(errno);
    return;
  }
  root_ = name;
}

TempTree::~TempTree() {
  // FTW_DEPTH visits contents before their directory, which must be empty to be removed. FTW_PHYS
  // keeps the walk from following symbolic links out of the tree.
  if (!root_.empty())
    nftw(root_.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

std::string TempTree::path(const std::string& relative) const {
  return root_ + "/" + relative;
}

// The mode is set last, so that the umask does not trim it and a read-only mode does not hinder
// the writing.
void TempTree::writeFile(const std::string& relative,
                         const std::string& content, int mode) {
  std::string p = path(relative);
  makeParents(p);
  FILE* f = fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr) << p << ": " << strerror(errno);
  fwrite(content.data(), 1, content.size(), f);
  fclose(f);
  ::chmod(p.c_str(), mode);
}

void TempTree::mkdir(const std::string& relative, int mode) {
  std::string p = path(relative);
  // The added slash makes the last component a directory too; only that one gets `mode`, new
  // parents get 0755.
  makeParents(p + "/");
  ::chmod(p.c_str(), mode);
}

// The target is stored as given and need not exist.
void TempTree::symlink(const std::string& target, const std::string& relative) {
  std::string p = path(relative);
  makeParents(p);
  ASSERT_EQ(0, ::symlink(target.c_str(), p.c_str())) << p;
}

void TempTree::chmod(const std::string& relative, int mode) {
  ASSERT_EQ(0, ::chmod(path(relative).c_str(), mode));
}

void TempTree::mkfifo(const std::string& relative) {
  std::string p = path(relative);
  makeParents(p);
  ASSERT_EQ(0, ::mkfifo(p.c_str(), 0644)) << p;
}

std::string TempTree::file(const std::string& relative,
                           const std::string& content) {
  writeFile(relative, content);
  return path(relative);
}

std::string TempTree::readFile(const std::string& relative) const {
  // Without the `::` the name would mean this method, which would call itself.
  return ::readFile(path(relative));
}

std::string readFile(const std::string& path) {
  std::string content;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return content;
  char buf[8192];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) content.append(buf, n);
  fclose(f);
  return content;
}

// "a\n\nb" gives "a", "" and "b"; a final newline adds no empty line, and an empty text gives no
// lines.
std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string::npos) {
      out.push_back(text.substr(start));
      break;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

StreamCapture::StreamCapture(FILE* stream) : stream_(stream) {
  std::string name = tempTemplate("quorvel-capture-XXXXXX");
  file_ = mkstemp(&name[0]);
  if (file_ < 0) {
    ADD_FAILURE() << "mkstemp: " << strerror(errno);
    return;
  }
  unlink(name.c_str());  // the descriptor keeps it while it is needed
  // Text buffered before the capture still belongs to the old destination.
  fflush(stream_);
  saved_ = dup(fileno(stream_));
  dup2(file_, fileno(stream_));
}

StreamCapture::~StreamCapture() {
  restore();
  if (file_ >= 0) close(file_);
}

// A saved_ of -1 means nothing is redirected, so repeated calls do no harm. The flush must come
// before dup2, or buffered text would miss the file.
void StreamCapture::restore() {
  if (saved_ < 0) return;
  fflush(stream_);
  dup2(saved_, fileno(stream_));
  close(saved_);
  saved_ = -1;
}

std::string StreamCapture::text() {
  restore();
  std::string content;
  if (file_ < 0) return content;
  char buf[8192];
  ssize_t n;
  off_t at = 0;
  // pread takes its own position, as the shared file offset stands where writing ended; text() can
  // thus be called again.
  while ((n = pread(file_, buf, sizeof buf, at)) > 0) {
    content.append(buf, static_cast<size_t>(n));
    at += n;
  }
  return content;
}

// The search goes on behind the inserted text, so "a" to "aa" turns "aba" into "aabaa" and stops.
// `from` must not be empty, since it would match without end.
std::string replaceAll(std::string s, const std::string& from,
                       const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos;
       at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}
