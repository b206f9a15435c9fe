// Test helper: an httpd.conf with the given text in a fresh temp directory,
// removed again with it.
#ifndef PROXY_ADMINSVC_APACHE_TEST_CONFIG_FILE_H
#define PROXY_ADMINSVC_APACHE_TEST_CONFIG_FILE_H

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

// Writes the given text to httpd.conf in a new directory under TMPDIR, or /tmp when that is unset
// or empty, and removes both on destruction. A failed step is recorded as a test failure and ends
// the constructor early, so path() may then name no file.
class TestConfigFile {
 public:
  explicit TestConfigFile(const std::string& text) {
    const char* tmp = getenv("TMPDIR");
    std::string tmpl =
        std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/httpd-XXXXXX";
    if (mkdtemp(&tmpl[0]) == nullptr) {
      ADD_FAILURE() << "mkdtemp";
      return;
    }
    dir_ = tmpl;
    path_ = dir_ + "/httpd.conf";
    FILE* f = fopen(path_.c_str(), "wb");
    if (f == nullptr) {
      ADD_FAILURE() << "cannot write " << path_;
      return;
    }
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
  }
  ~TestConfigFile() {
    // The file goes first, because rmdir removes only an empty directory.
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  // A copy would delete the same directory a second time.
  TestConfigFile(const TestConfigFile&) = delete;
  TestConfigFile& operator=(const TestConfigFile&) = delete;

  const char* path() const { return path_.c_str(); }

 private:
  std::string dir_;
  std::string path_;
};

#endif  // PROXY_ADMINSVC_APACHE_TEST_CONFIG_FILE_H
