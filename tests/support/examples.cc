/*
 * Lays out example directories in a test's tree by walking each source directory depth first, with
 * one root path passed down unchanged so that files at every depth get the same text for the mark.
 */
#include "examples.h"

#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

bool endsWith(const std::string& s, const std::string& end) {
  // The size test comes first because the unsigned subtraction would wrap for a name shorter than
  // the ending.
  return s.size() >= end.size() &&
         s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string fill(std::string text, const std::string& root) {
  const std::string mark = "@EXAMPLE_ROOT@";
  // The search resumes after the inserted root, so inserted text is never scanned again and the
  // loop ends.
  for (size_t at = text.find(mark); at != std::string::npos;
       at = text.find(mark, at + root.size())) {
    text.replace(at, mark.size(), root);
  }
  return text;
}

// Copies the tree at `from` to tree.path(to), recursively.
void copyTree(TempTree& tree, const std::string& from, const std::string& to,
              const std::string& root) {
  DIR* dir = opendir(from.c_str());
  ASSERT_NE(nullptr, dir) << from;
  tree.mkdir(to);
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // Following "." would recurse into the same directory without end.
    if (name == "." || name == "..") continue;
    const std::string source = from + "/" + name;
    struct stat st;
    ASSERT_EQ(0, stat(source.c_str(), &st)) << source;
    if (S_ISDIR(st.st_mode)) {
      copyTree(tree, source, to + "/" + name, root);
      continue;
    }
    // `to` is the directory being filled: with "ex/cgi-bin", files directly in it get 0755.
    const bool executable = endsWith(name, ".cgi") || endsWith(to, "/cgi-bin");
    const int mode = executable ? 0755 : 0644;
    if (endsWith(name, ".in")) {
      // "httpd.conf.in" is written as "httpd.conf".
      tree.writeFile(to + "/" + name.substr(0, name.size() - 3),
                     fill(readFile(source), root), mode);
    } else {
      tree.writeFile(to + "/" + name, readFile(source), mode);
    }
  }
  closedir(dir);
}

}  // namespace

std::string copyExample(TempTree& tree, const std::string& example,
                        const std::vector<std::string>& dirs,
                        const std::string& into) {
  const std::string root = tree.path(into);
  for (const std::string& dir : dirs) {
    copyTree(
        tree,
        std::string(QUORVEL_SOURCE_DIR) + "/examples/" + example + "/" + dir,
        into + "/" + dir, root);
  }
  return root;
}
