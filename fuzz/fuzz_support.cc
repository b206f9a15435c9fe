/*
 * Supplies scratch files, a captured standard output and text checkers to the fuzz targets. The
 * scratch classes own their descriptors or directories and abort when setup fails, so a target
 * never runs on a half-made input. The checkers return false with a reason, and fuzzCheck turns a
 * failed condition into an abort. UTF-8 validation, the report check and the XML attribute parser
 * all rest on decodeUtf8, so a change there shifts what each accepts. Standard output and the
 * install-tree location are process-wide, so the objects that replace them must end before another
 * takes over.
 */
#include "fuzz_support.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <kzsvc/kz_svc.h>
#include <kzsvc/tav_messages.h>
#include <kztav/tav_internal.h>

MemoryFile::MemoryFile() {
  fd_ = memfd_create("fuzz-input", MFD_CLOEXEC);
  if (fd_ < 0) {
    perror("memfd_create");
    abort();
  }
  // Opening this path gives a reader its own file offset, starting at 0. The path works only while
  // fd_ is open.
  snprintf(path_, sizeof path_, "/proc/self/fd/%d", fd_);
}

MemoryFile::~MemoryFile() { close(fd_); }

void MemoryFile::write(const void* data, size_t size) {
  // Truncating first drops the tail of longer earlier content: 3 bytes written over 10 would
  // otherwise leave 7 old ones.
  if (ftruncate(fd_, 0) != 0 ||
      (size > 0 && pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size))) {
    perror("memory file");
    abort();
  }
}

TempDirectory::TempDirectory() {
  const char* tmp = getenv("TMPDIR");
  std::string base = access("/dev/shm", W_OK) == 0
                         ? "/dev/shm"
                         : (tmp != nullptr && tmp[0] != 0 ? tmp : "/tmp");
  std::string pattern = base + "/quorvel-fuzz-XXXXXX";
  // mkdtemp replaces the X characters in place, so root_ can be set only afterwards.
  if (mkdtemp(&pattern[0]) == nullptr) {
    perror("mkdtemp");
    abort();
  }
  root_ = pattern;
}

namespace {

// Returning 0 keeps nftw going even if this entry could not be removed; any other value would stop
// the walk.
int removeOne(const char* path, const struct stat*, int, struct FTW*) {
  ::remove(path);  // a file, a link or (emptied first) a directory
  return 0;
}

// Removes `path` with everything under it: nftw walks without recursing on
// the caller's stack, depth first, and follows no link.
void removeTree(const std::string& path) {
  // Contents come before their directory, which is therefore empty when its turn comes. The 16
  // limits the directories held open at once. A missing path only makes nftw fail, which is
  // ignored, so removing an absent name does nothing.
  nftw(path.c_str(), removeOne, 16, FTW_DEPTH | FTW_PHYS);
}

}  // namespace

TempDirectory::~TempDirectory() { removeTree(root_); }

void TempDirectory::makeParents(const std::string& name) {
  // For "a/b/c.conf" this makes "a", then "a/b"; the part after the last slash is left to the
  // caller. Directories that already exist are accepted.
  for (size_t slash = name.find('/'); slash != std::string::npos;
       slash = name.find('/', slash + 1)) {
    const std::string dir = path(name.substr(0, slash));
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
      perror("temporary directory");
      abort();
    }
  }
}

void TempDirectory::write(const std::string& name, const std::string& content) {
  makeParents(name);
  const int fd =
      open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  // A short write counts as a failure, so a reader never sees truncated content.
  if (fd < 0 || ::write(fd, content.data(), content.size()) !=
                    static_cast<ssize_t>(content.size())) {
    perror("temporary file");
    abort();
  }
  close(fd);
}

void TempDirectory::symlink(const std::string& target,
                            const std::string& name) {
  makeParents(name);
  // The target is stored as given, without root_ in front. An existing name makes this fail and
  // abort, so remove it first.
  if (::symlink(target.c_str(), path(name).c_str()) != 0) {
    perror("temporary link");
    abort();
  }
}

void TempDirectory::remove(const std::string& name) { removeTree(path(name)); }

void TempDirectory::clear() {
  if (DIR* dir = opendir(root_.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      // Without this test, ".." would take the parent of the scratch directory with it.
      if (name != "." && name != "..") remove(name);
    }
    closedir(dir);
  }
}

FuzzInstallTree::FuzzInstallTree(const std::string& installDir) {
  dir_.write("prefix/bin/program", "");
  // installDir goes into the file unescaped, so it must not contain a line feed.
  dir_.write("prefix/etc/quorvel.conf",
             "[tavconfig]\ninstall-dir = " + installDir + "\n");
  dir_.symlink(dir_.path("prefix/bin/program"), "exe");
  tavLocateInstallTreeForTesting(dir_.path("exe").c_str());
}

// This runs before dir_ is destroyed, so the tree is still on disk during the call.
FuzzInstallTree::~FuzzInstallTree() { tavLocateInstallTreeForTesting(nullptr); }

StdoutCapture::StdoutCapture() {
  // Text buffered before the capture must reach the real output now, or it would show up in the
  // captured text.
  fflush(stdout);
  fd_ = memfd_create("fuzz-stdout", MFD_CLOEXEC);
  saved_ = dup(STDOUT_FILENO);
  if (fd_ < 0 || saved_ < 0 || dup2(fd_, STDOUT_FILENO) < 0) {
    perror("standard output capture");
    abort();
  }
}

StdoutCapture::~StdoutCapture() {
  // finish() sets saved_ to -1, so the destructor does not restore and close the descriptors
  // again.
  if (saved_ >= 0) finish();
}

std::string StdoutCapture::finish() {
  // The flush must come before dup2, or the buffered end of the captured text would go to the real
  // output.
  fflush(stdout);
  dup2(saved_, STDOUT_FILENO);
  close(saved_);
  saved_ = -1;
  std::string text;
  char buffer[4096];
  for (off_t at = 0;;) {
    // Explicit offsets are needed because fd_ shares its file position with the redirected output,
    // which left it at the end.
    const ssize_t n = pread(fd_, buffer, sizeof buffer, at);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    at += n;
  }
  close(fd_);
  fd_ = -1;
  return text;
}

// The stream reads the string's own buffer, so the string must outlive it unchanged. The caller
// closes the stream.
FILE* streamOf(const std::string& content) {
  // fmemopen refuses an empty buffer; /dev/null reads as an empty file.
  return content.empty()
             ? fopen("/dev/null", "r")
             : fmemopen(const_cast<char*>(content.data()), content.size(), "r");
}

void quietLog() {
  uint32_t status = 0;
  for (const char* level :
       {"FATAL", "ERROR", "WARNING", "NOTICE", "NOTICE_VERBOSE"}) {
    kz_svc_routing((std::string(level) + ":DISCARD:-").c_str(), &status);
  }
}

void fuzzCheck(bool condition, const char* expression, const std::string& why,
               const char* file, int line) {
  if (condition) return;
  fprintf(stderr, "%s:%d: check failed: %s\n  %s\n", file, line, expression,
          why.c_str());
  // libFuzzer catches the abort and saves the input that led to it.
  abort();
}

namespace {

// Length of the UTF-8 sequence at s[i] and its value, or 0 when invalid.
size_t decodeUtf8(const std::string& s, size_t i, uint32_t* value) {
  const unsigned char lead = static_cast<unsigned char>(s[i]);
  size_t length;
  uint32_t v;
  if (lead < 0x80) {
    *value = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    v = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    v = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    v = lead & 0x07;
  } else {
    // A continuation byte (80 to BF) cannot start a character, nor can F8 and above.
    return 0;
  }
  if (i + length > s.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    // Each further byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
    v = (v << 6) | (c & 0x3F);
  }
  static const uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  // Indexed by length: C0 80 decodes to 0, below the 0x80 a two-byte form must reach. Entries 0
  // and 1 are only fillers.
  if (v < kSmallest[length]) return 0;       // overlong
  if (v >= 0xD800 && v <= 0xDFFF) return 0;  // surrogate
  // Four bytes can carry more than Unicode holds: F4 90 80 80 decodes to 0x110000.
  if (v > 0x10FFFF) return 0;
  *value = v;
  return length;
}

// The Char production of XML 1.0.
bool isXmlChar(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

void appendUtf8(std::string* out, uint32_t c) {
  // The value is not checked here; attributeValue passes only what isXmlChar accepts. 0xE9 becomes
  // C3 A9.
  if (c < 0x80) {
    *out += static_cast<char>(c);
  } else if (c < 0x800) {
    *out += static_cast<char>(0xC0 | (c >> 6));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += static_cast<char>(0xE0 | (c >> 12));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *out += static_cast<char>(0xF0 | (c >> 18));
    *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Reads a quoted attribute value at line[*at] ('"' expected), resolving
// references; leaves *at after the closing quote.
bool attributeValue(const std::string& line, size_t* at, std::string* value,
                    std::string* why) {
  if (*at >= line.size() || line[*at] != '"') {
    *why = "attribute value does not open with '\"'";
    return false;
  }
  // The value is appended to, so the caller clears it first. On failure it may hold the part read
  // so far, and *at has not moved.
  for (size_t i = *at + 1; i < line.size();) {
    uint32_t c;
    const size_t n = decodeUtf8(line, i, &c);
    if (n == 0) {
      *why = "invalid UTF-8 at " + std::to_string(i);
      return false;
    }
    if (!isXmlChar(c)) {
      *why = "character not allowed in XML at " + std::to_string(i);
      return false;
    }
    if (c == '"') {
      *at = i + 1;
      return true;
    }
    if (c == '<') {
      *why = "'<' inside an attribute value";
      return false;
    }
    if (c == '\n' || c == '\r' || c == '\t') {
      // Allowed by XML, but normalised to a blank by every parser: the
      // name would not survive, and a line feed would break the line.
      *why = "raw white-space control character in the value";
      return false;
    }
    if (c != '&') {
      value->append(line, i, n);
      i += n;
      continue;
    }
    const size_t semicolon = line.find(';', i);
    if (semicolon == std::string::npos) {
      *why = "unterminated reference";
      return false;
    }
    const std::string ref = line.substr(i + 1, semicolon - i - 1);
    if (ref == "amp") {
      *value += '&';
    } else if (ref == "lt") {
      *value += '<';
    } else if (ref == "gt") {
      *value += '>';
    } else if (ref == "quot") {
      *value += '"';
    } else if (ref == "apos") {
      *value += '\'';
    } else if (ref.size() >= 2 && ref[0] == '#') {
      // Only a lower-case x marks hexadecimal; "&#X41;" leaves "X41" as decimal digits and is
      // refused.
      const bool hex = ref[1] == 'x';
      const std::string digits = ref.substr(hex ? 2 : 1);
      // Eight digits keep the value within 32 bits in either base. The digit test also refuses the
      // signs and blanks strtoul would accept.
      if (digits.empty() || digits.size() > 8 ||
          digits.find_first_not_of(hex ? "0123456789abcdefABCDEF"
                                       : "0123456789") != std::string::npos) {
        *why = "malformed character reference &" + ref + ";";
        return false;
      }
      const uint32_t code = static_cast<uint32_t>(
          strtoul(digits.c_str(), nullptr, hex ? 16 : 10));
      // A reference can name a surrogate or U+0000, which the UTF-8 check never sees. "&#10;"
      // passes, although a raw line feed does not.
      if (!isXmlChar(code)) {
        *why = "reference to a character XML does not allow: &" + ref + ";";
        return false;
      }
      appendUtf8(value, code);
    } else {
      *why = "unknown entity &" + ref + ";";
      return false;
    }
    i = semicolon + 1;
  }
  *why = "attribute value not closed";
  return false;
}

bool expect(const std::string& line, size_t* at, const char* text,
            std::string* why) {
  const std::string t = text;
  // compare stops at the end of the line, so a line that is too short is a mismatch.
  if (line.compare(*at, t.size(), t) != 0) {
    *why = "expected \"" + t + "\" at " + std::to_string(*at);
    return false;
  }
  *at += t.size();
  return true;
}

}  // namespace

bool isValidUtf8(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    uint32_t c;
    const size_t n = decodeUtf8(text, i, &c);
    if (n == 0) return false;
    // A valid sequence has at least one byte, so the loop always advances. Empty text is valid.
    i += n;
  }
  return true;
}

bool parseEntryLine(const std::string& line, std::string* name,
                    std::string* type, std::string* why) {
  name->clear();
  type->clear();
  size_t at = 0;
  if (!expect(line, &at, "<entry name=", why)) return false;
  if (!attributeValue(line, &at, name, why)) return false;
  if (!expect(line, &at, " type=", why)) return false;
  if (!attributeValue(line, &at, type, why)) return false;
  if (!expect(line, &at, "/>", why)) return false;
  // Even a trailing line feed is refused, so the line must come without it.
  if (at != line.size()) {
    *why = "text after the element";
    return false;
  }
  if (*type != "directory" && *type != "executable" && *type != "file") {
    *why = "unknown type \"" + *type + "\"";
    return false;
  }
  return true;
}

bool isPrintableReport(const std::string& text, std::string* why) {
  if (!text.empty() && text.back() != '\n') {
    *why = "the last line has no line feed";
    return false;
  }
  for (size_t i = 0; i < text.size();) {
    uint32_t c;
    const size_t n = decodeUtf8(text, i, &c);
    if (n == 0) {
      *why = "invalid UTF-8 at " + std::to_string(i);
      return false;
    }
    // The test is on the decoded value because bytes 80 to 9F also occur inside ordinary
    // characters: C3 89 is U+00C9.
    if ((c < 0x20 && c != '\n') || (c >= 0x7F && c <= 0x9F)) {
      *why =
          "control character " + std::to_string(c) + " at " + std::to_string(i);
      return false;
    }
    i += n;
  }
  return true;
}

void checkReport(uint32_t rc, const std::string& report) {
  FUZZ_CHECK(rc == 0 || rc == TAV_MSG_NOT_FOUND || rc == TAV_MSG_NO_MEMORY,
             "report: unexpected code " + std::to_string(rc));
  std::string why;
  FUZZ_CHECK(isPrintableReport(report, &why), why + "\n" + report);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // A last line without a line feed still counts, while a final line feed adds no empty line:
    // "a\n\nb\n" gives "a", "" and "b".
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::string unescapeReport(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char c = text[++i];
    if (c == 'n') {
      out += '\n';
    } else if (c == 't') {
      out += '\t';
    } else if (c == 'r') {
      out += '\r';
    } else if (c == 'x' && i + 2 < text.size() &&
               isxdigit(static_cast<unsigned char>(text[i + 1])) &&
               isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      // i is at the x here, so "\x41" reads the two digits after it and gives "A".
      out += static_cast<char>(
          strtoul(text.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      // A doubled backslash gives one. Any other unknown escape, or \x without two hex digits,
      // loses just its backslash.
      out += c;
    }
  }
  return out;
}
