#include "config_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

#include "tav_report.h"
#include "test_files.h"

namespace {

typedef std::vector<std::pair<std::string, std::string>> Files;

// A limit of descriptors under which `free` more can be opened now.
rlim_t limitLeaving(int free) {
  int fd = 0;
  for (int left = free; left > 0; ++fd)
    if (fcntl(fd, F_GETFD) == -1) --left;
  return static_cast<rlim_t>(fd);
}

int openDescriptors() {
  DIR* d = opendir("/proc/self/fd");
  int count = -1;  // the directory's own
  while (readdir(d) != nullptr) ++count;
  closedir(d);
  return count - 2;  // "." and ".."
}

// What the source hands out for a configuration: "file:line text" for each
// line that holds more than white space, the file named relative to the
// tree; the reports it made on standard error, with the tree written "@";
// the most descriptors open at once beyond those open before.
struct Reading {
  std::vector<std::string> lines;
  std::string reports;
  uint32_t status = 0;
  int mostOpen = 0;
};

// What a reading may take; the source's own bounds unless a test says
// otherwise.
struct Limits {
  size_t opens = kTavMaxConfigOpens;
  size_t lines = kTavMaxConfigLines;
};

// Files of the tree: "@" in a content stands for the tree; a content of
// "<fifo>" makes a FIFO, "<link:TARGET>" a symbolic link.
// With `free` not negative, the source may open that many descriptors at
// once and no more.
Reading readConfig(const Files& files, const char* main = "httpd.conf",
                   int free = -1, Limits limits = Limits()) {
  TempTree tree;
  for (const auto& f : files) {
    if (f.second == "<fifo>") {
      tree.mkdir(f.first.substr(0, f.first.rfind('/') + 1));
      EXPECT_EQ(0, mkfifo(tree.path(f.first).c_str(), 0644));
    } else if (f.second.rfind("<link:", 0) == 0) {
      tree.symlink(f.second.substr(6, f.second.size() - 7), f.first);
    } else {
      tree.writeFile(f.first, replaceAll(f.second, "@", tree.root()));
    }
  }
  Reading out;
  tav_set_report_channel(TavReportChannel::kStandardError);
  StreamCapture err(stderr);
  const int before = openDescriptors();
  {
    TavApacheConfigSource source;
    const std::string path = tree.path(main);
    struct rlimit usual;
    getrlimit(RLIMIT_NOFILE, &usual);
    if (free >= 0) {
      struct rlimit few = usual;
      few.rlim_cur = limitLeaving(free);
      EXPECT_EQ(0, setrlimit(RLIMIT_NOFILE, &few));
    }
    TavApacheConfig config = {path.c_str(), tree.root().c_str()};
    config.maxOpens = limits.opens;
    config.maxLines = limits.lines;
    out.status = source.open(config);
    while (char* line = source.next()) {
      if (free < 0)
        out.mostOpen = std::max(out.mostOpen, openDescriptors() - before);
      if (std::string(line).find_first_not_of(" \t") == std::string::npos)
        continue;
      const TavOrigin at = source.origin();
      out.lines.push_back(std::string(at.file).substr(tree.root().size() + 1) +
                          ":" + std::to_string(at.line) + " " + line);
    }
    if (out.status == 0) out.status = source.status();
    setrlimit(RLIMIT_NOFILE, &usual);
  }
  EXPECT_EQ(before, openDescriptors()) << "a file was left open";
  out.reports = replaceAll(err.text(), tree.root(), "@");
  tav_set_report_channel(TavReportChannel::kLog);
  return out;
}

std::string repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

size_t count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(part, at)) != std::string::npos; ++at)
    ++n;
  return n;
}

struct Case {
  const char* what;
  Files files;
  std::vector<std::string> lines;
  // Each must be in the reports, once; none at all when empty.
  std::vector<std::string> reports;
};

void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading r = readConfig(c.files);
    EXPECT_EQ(0u, r.status);
    EXPECT_EQ(c.lines, r.lines);
    if (c.reports.empty()) {
      EXPECT_EQ("", r.reports);
    }
    for (const std::string& report : c.reports)
      EXPECT_EQ(1u, count(r.reports, report)) << r.reports;
  }
}

TEST(ConfigSource, ContinuationsAndComments) {
  // clang-format off
  run({
      {"a backslash joins the next line",
       {{"httpd.conf", "Alias /a \\\n    /b\nNext\n"}},
       {"httpd.conf:1 Alias /a     /b", "httpd.conf:3 Next"}, {}},
      {"also with CRLF endings, and at the end of the file",
       {{"httpd.conf", "Alias /a \\\r\n/b\r\nAlias /c \\"}},
       {"httpd.conf:1 Alias /a /b", "httpd.conf:3 Alias /c "}, {}},
      {"a comment goes on over its continuation",
       {{"httpd.conf", "# note \\\nAlias /hidden /x\nAfter\n"}},
       {"httpd.conf:3 After"}, {}},
      {"a \"#\" between quotes is no comment; after them it is",
       {{"httpd.conf", "DocumentRoot \"/a#b\" # c\nAlias /x /y#z\n"}},
       {"httpd.conf:1 DocumentRoot \"/a#b\" ", "httpd.conf:2 Alias /x /y"},
       {}},
      {"a quote never closed quotes nothing",
       {{"httpd.conf", "Alias \"/x /y # z\n  # indented\n"}},
       {"httpd.conf:1 Alias \"/x /y "}, {}},
  });
  // clang-format on
}

TEST(ConfigSource, Variables) {
  // clang-format off
  run({
      {"a variable counts from its Define on",
       {{"httpd.conf", "X ${root}\nDefine root /srv\nX ${root}/www\n"}},
       {"httpd.conf:1 X ${root}", "httpd.conf:3 X /srv/www"}, {}},
      {"quoted values, redefined, directives in any case",
       {{"httpd.conf",
         "Define d \"/my dir\"\nX ${d}\nDefine n 1\ndefine n 2\nX ${n}${n}\n"}},
       {"httpd.conf:2 X /my dir", "httpd.conf:5 X 22"}, {}},
      {"no value, UnDefine, another case, the environment: as written",
       {{"httpd.conf",
         "Define flag\nDefine a 1\nUnDefine a\nDefine b 2\n"
         "X ${flag} ${a} ${B} ${PATH} ${b\n"}},
       {"httpd.conf:5 X ${flag} ${a} ${B} ${PATH} ${b"}, {}},
      {"expanded before the line is looked at, in every file after",
       {{"httpd.conf", "Include def.conf\n${inc} x.conf\nX ${v}\n"},
        {"def.conf", "Define inc Include\nDefine v \"a # b\"\n"},
        {"x.conf", "in x\n"}},
       {"x.conf:1 in x", "httpd.conf:3 X a # b"}, {}},
  });
  // clang-format on
}

TEST(ConfigSource, IncludeOrderAsApacheReadsIt) {
  const Files tree = {
      {"httpd.conf",
       "Include conf.d\nInclude conf.d/*.conf\nInclude x*/y/*.conf\n"
       "IncludeOptional \"conf.d/*\"\n"},
      {"conf.d/b.conf", "b\n"},
      {"conf.d/a.conf", "a\n"},
      {"conf.d/Z.conf", "Z\n"},
      {"conf.d/.hidden.conf", "hidden\n"},
      {"conf.d/sub/c.conf", "sub-c\n"},
      {"conf.d/sub/a.txt", "sub-a\n"},
      {"conf.d/B/q.conf", "B-q\n"},
      {"x1/y/one.conf", "one\n"},
      {"x2/y/two.conf", "two\n"},
      {"x3", "not a directory\n"},
  };
  // A directory: everything below it, dot-files too, in byte order, a
  // subdirectory at its place. A wildcard passes over dot-files, matches
  // directories in a directory part, and a matched directory is taken
  // whole.
  const std::vector<std::string> expected = {
      "conf.d/.hidden.conf:1 hidden",
      "conf.d/B/q.conf:1 B-q",
      "conf.d/Z.conf:1 Z",
      "conf.d/a.conf:1 a",
      "conf.d/b.conf:1 b",
      "conf.d/sub/a.txt:1 sub-a",
      "conf.d/sub/c.conf:1 sub-c",
      "conf.d/Z.conf:1 Z",
      "conf.d/a.conf:1 a",
      "conf.d/b.conf:1 b",
      "x1/y/one.conf:1 one",
      "x2/y/two.conf:1 two",
      "conf.d/B/q.conf:1 B-q",
      "conf.d/Z.conf:1 Z",
      "conf.d/a.conf:1 a",
      "conf.d/b.conf:1 b",
      "conf.d/sub/a.txt:1 sub-a",
      "conf.d/sub/c.conf:1 sub-c",
  };
  const Reading r = readConfig(tree);
  EXPECT_EQ(expected, r.lines);
  EXPECT_EQ("", r.reports);
}

TEST(ConfigSource, IncludedLinesStandInPlaceOfTheInclude) {
  // clang-format off
  run({
      {"relative to the server root in force, quoted or not",
       {{"httpd.conf",
         "before\nInclude \"my conf/a.conf\"\nServerRoot sub\n"
         "Include b.conf\nServerRoot @\nInclude b.conf\nafter\n"},
        {"my conf/a.conf", "in a\n"},
        {"sub/b.conf", "in sub/b\n"},
        {"b.conf", "in b\n"}},
       {"httpd.conf:1 before", "my conf/a.conf:1 in a", "sub/b.conf:1 in sub/b",
        "b.conf:1 in b", "httpd.conf:7 after"},
       {}},
      {"an absolute path, nested includes",
       {{"httpd.conf", "Include @/a.conf\nafter\n"},
        {"a.conf", "in a\nInclude b.conf\nend of a\n"},
        {"b.conf", "in b\n"}},
       {"a.conf:1 in a", "b.conf:1 in b", "a.conf:3 end of a",
        "httpd.conf:2 after"},
       {}},
      // As Apache folds it, on the text: "x" need not exist.
      {"folded alike, absolute or relative; a final / names the file",
       {{"httpd.conf",
         "Include a.conf/\nInclude @/a.conf/\nInclude @//x/../././a.conf\n"
         "Include @/conf.d/./*.conf/\n"},
        {"a.conf", "in a\n"},
        {"conf.d/b.conf", "in b\n"}},
       {"a.conf:1 in a", "a.conf:1 in a", "a.conf:1 in a",
        "conf.d/b.conf:1 in b"},
       {}},
      {"a file included again from elsewhere is read again",
       {{"httpd.conf", "Include a.conf\n<VirtualHost *>\nInclude a.conf\n"},
        {"a.conf", "in a\n"}},
       {"a.conf:1 in a", "httpd.conf:2 <VirtualHost *>", "a.conf:1 in a"},
       {}},
      // Else "b.conf" would be looked for in the working directory.
      {"an empty ServerRoot is ignored, with a warning",
       {{"httpd.conf", "ServerRoot \"\"\nInclude b.conf\nServerRoot sub\n"
                       "Include b.conf\n"},
        {"b.conf", "in b\n"},
        {"sub/b.conf", "in sub/b\n"}},
       {"b.conf:1 in b", "sub/b.conf:1 in sub/b"},
       {"\"@/httpd.conf\", line 1, is ignored: an empty ServerRoot names no "
        "directory."}},
  });
  // clang-format on
}

TEST(ConfigSource, IncludesThatCannotBeFollowed) {
  // clang-format off
  run({
      {"IncludeOptional of nothing is silent",
       {{"httpd.conf",
         "IncludeOptional none.conf\nIncludeOptional none/*.conf\n"
         "IncludeOptional @/empty/*.conf\nafter\n"},
        {"empty/x.txt", "x\n"}},
       {"httpd.conf:4 after"}, {}},
      {"an Include of nothing warns, naming its file and line",
       {{"httpd.conf", "Include none.conf\nIncludeOptional ok.conf\n"},
        {"ok.conf", "Include conf.d/*.conf\nafter\n"}},
       {"ok.conf:2 after"},
       {"\"@/httpd.conf\", line 1: Include \"none.conf\" names no file",
        "\"@/ok.conf\", line 1: Include \"conf.d/*.conf\" names no file"}},
      {"a file that cannot be read is skipped with a warning",
       {{"httpd.conf", "IncludeOptional conf.d/*.conf\nafter\n"},
        {"conf.d/a.conf", "<fifo>"},
        {"conf.d/b.conf", "in b\n"}},
       {"conf.d/b.conf:1 in b", "httpd.conf:2 after"},
       {"\"@/httpd.conf\", line 1: \"@/conf.d/a.conf\" cannot be read (not a "
        "regular file); it is skipped."}},
      // Reading /proc/self/mem from its start fails with EIO at once.
      {"so is one whose reading fails, none of its lines taken",
       {{"httpd.conf", "Include conf.d/*.conf\nafter\n"},
        {"conf.d/a.conf", "<link:/proc/self/mem>"},
        {"conf.d/b.conf", "in b\n"}},
       {"conf.d/b.conf:1 in b", "httpd.conf:2 after"},
       {"\"@/httpd.conf\", line 1: \"@/conf.d/a.conf\" cannot be read "
        "(Input/output error); it is skipped."}},
      {"a file that includes itself is read once",
       {{"httpd.conf", "Include a.conf\nafter\n"},
        {"a.conf", "in a\nInclude a.conf\nend of a\n"}},
       {"a.conf:1 in a", "a.conf:3 end of a", "httpd.conf:2 after"},
       {"\"@/a.conf\", line 2: \"@/a.conf\" includes itself"}},
      {"also through another, and the main file",
       {{"httpd.conf", "Include a.conf\nInclude @/httpd.conf\n"},
        {"a.conf", "in a\nInclude b.conf\n"},
        {"b.conf", "in b\nInclude *.conf\n"}},
       {"a.conf:1 in a", "b.conf:1 in b"},
       {"\"@/b.conf\", line 2: \"@/a.conf\" includes itself",
        "\"@/b.conf\", line 2: \"@/b.conf\" includes itself",
        "\"@/b.conf\", line 2: \"@/httpd.conf\" includes itself",
        "\"@/httpd.conf\", line 2: \"@/httpd.conf\" includes itself"}},
      {"ten thousand \"./\" parts fold away",
       {{"httpd.conf", "Include @/conf.d/" + repeat("./", 10000) + "*.conf\n"},
        {"conf.d/a.conf", "in a\n"}},
       {"conf.d/a.conf:1 in a"}, {}},
      {"a pattern longer than PATH_MAX names nothing that could be opened",
       {{"httpd.conf", "Include @/" + repeat("d/", 2100) + "*.conf\nafter\n"}},
       {"httpd.conf:2 after"},
       {"cannot be read (File name too long); it is skipped."}},
      {"a directory that holds itself is taken once",
       {{"httpd.conf", "Include conf.d\n"},
        {"conf.d/a.conf", "in a\n"},
        {"conf.d/loop", "<link:.>"}},
       {"conf.d/a.conf:1 in a"},
       {"\"@/httpd.conf\", line 1: \"@/conf.d/loop\" includes itself"}},
  });
  // clang-format on
}

// The main file that cannot be read, and any file or directory of the
// configuration that cannot be opened for want of descriptors, end the
// reading with a record naming it; no line after it is handed out.
TEST(ConfigSource, FailuresThatEndTheReading) {
  Reading r = readConfig({{"httpd.conf", "<link:/proc/self/mem>"}});
  EXPECT_EQ(TAV_MSG_NOT_FOUND, r.status);
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(1u, count(r.reports,
                      "The configuration file \"@/httpd.conf\" "
                      "cannot be opened: Input/output error."))
      << r.reports;

  // A chain of includes, each holding its file open, while three
  // descriptors are free: the third level finds none left.
  // Each level includes the next by its name, or (read through a
  // directory) by the directory that holds it.
  for (bool directories : {false, true}) {
    SCOPED_TRACE(directories ? "directories" : "files");
    Files chain = {{"httpd.conf", "Include d1\n"}};
    for (int i = 1; i <= 20; ++i) {
      const std::string next = std::to_string(i + 1);
      chain.push_back({"d" + std::to_string(i) + "/f.conf",
                       "in " + std::to_string(i) + "\nInclude d" + next +
                           (directories ? "" : "/f.conf") + "\n"});
    }
    r = readConfig(chain, "httpd.conf", 3);
    EXPECT_EQ(TAV_MSG_NOT_FOUND, r.status);
    EXPECT_FALSE(r.lines.empty());
    EXPECT_LT(r.lines.size(), 20u);
    EXPECT_EQ(1u, count(r.reports, "cannot be opened: Too many open files."))
        << r.reports;
    EXPECT_EQ(0u, count(r.reports, "skipped")) << r.reports;
  }
}

TEST(ConfigSource, NestingAndOpenFilesAreBounded) {
  // f1 includes f2 ... includes f40; each level holds one file open.
  Files chain = {{"httpd.conf", "Include f1.conf\n"}};
  for (int i = 1; i <= 40; ++i) {
    chain.push_back({"f" + std::to_string(i) + ".conf",
                     "in " + std::to_string(i) + "\nInclude f" +
                         std::to_string(i + 1) + ".conf\n"});
  }
  Reading r = readConfig(chain);
  EXPECT_EQ(0u, r.status);
  ASSERT_EQ(static_cast<size_t>(kTavMaxIncludeDepth), r.lines.size());
  EXPECT_EQ("f32.conf:1 in 32", r.lines.back());
  EXPECT_EQ(1u, count(r.reports,
                      "\"@/f32.conf\", line 2: \"@/f33.conf\" is "
                      "not read: includes are nested more than "
                      "32 levels deep."))
      << r.reports;
  EXPECT_EQ(kTavMaxIncludeDepth + 1, r.mostOpen);

  // Many files at one level: one open at a time.
  Files wide = {{"httpd.conf", "Include conf.d/*.conf\n"}};
  for (int i = 0; i < 100; ++i)
    wide.push_back({"conf.d/" + std::to_string(1000 + i) + ".conf", "x\n"});
  r = readConfig(wide);
  EXPECT_EQ(100u, r.lines.size());
  EXPECT_EQ(2, r.mostOpen);
}

// A reading takes so many opens and lines and no more: past either it
// ends with one record that says which bound, and where. Files included
// again and again (each includes all of them) fan out factorially, yet
// the reading ends.
TEST(ConfigSource, AReadingIsBounded) {
  Files fanOut = {{"httpd.conf", "first\nInclude f*.conf\n"}};
  for (int i = 1; i <= 4; ++i)
    fanOut.push_back({"f" + std::to_string(i) + ".conf", "Include f*.conf\n"});
  Files wide = {{"httpd.conf", "first\nInclude conf.d\n"}};
  for (int i = 0; i < 60; ++i)
    wide.push_back({"conf.d/" + std::to_string(100 + i) + ".conf", "x\n"});
  const struct {
    const char* what;
    Files files;
    Limits limits;
    size_t lines;        // handed out before the end
    std::string report;  // the one record
  } cases[] = {
      {"files that include each other",
       fanOut,
       {50, kTavMaxConfigLines},
       1,
       "cannot be opened: the configuration is too large: more than 50 files "
       "and directories opened or passed over in one reading (at \"@/f"},
      // Refused as the list grows, before any of it is read.
      {"an Include that names more files than are left",
       wide,
       {50, kTavMaxConfigLines},
       1,
       "\"@/conf.d/148.conf\" cannot be opened: the configuration is too "
       "large: more than 50 files and directories opened or passed over in "
       "one reading (at \"@/httpd.conf\", line 2)."},
      {"lines, counted over every file read",
       {{"httpd.conf", "first\nInclude a.conf\nInclude a.conf\n"},
        {"a.conf", "a1\na2\na3\n"}},
       {kTavMaxConfigOpens, 5},
       4,
       "\"@/httpd.conf\" cannot be opened: the configuration is too large: "
       "more than 5 lines read in one reading (at \"@/httpd.conf\", line 3)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Reading r = readConfig(c.files, "httpd.conf", -1, c.limits);
    EXPECT_EQ(TAV_MSG_NOT_FOUND, r.status);
    EXPECT_EQ(c.lines, r.lines.size());
    EXPECT_EQ(1u, count(r.reports, c.report)) << r.reports;
    EXPECT_EQ(1u, count(r.reports, "too large")) << r.reports;
  }
}

// The expansion goes as deep as a pattern does, through directories taken
// part by part and whole, and keeps their order.
TEST(ConfigSource, DeepPatternsAreFollowedToTheEnd) {
  std::string deep;
  for (int i = 0; i < 300; ++i) deep += "d/";
  const Files tree = {
      {deep + "a.conf", "deep a\n"},
      {deep + "sub/b.conf", "deep sub/b\n"},
      {"d/top.conf", "top\n"},
  };
  TempTree root;
  for (const auto& f : tree) root.writeFile(f.first, f.second);
  std::string pattern = root.root() + "/";
  for (int i = 0; i < 300; ++i) pattern += "*/";
  TavIncludeList list;
  TavOpenBudget budget;
  ASSERT_EQ(0u, tav_expand_include(pattern.c_str(), {}, &budget, &list));
  std::vector<std::string> paths;
  while (const char* path = list.next())
    paths.push_back(std::string(path).substr(root.root().size() + 1));
  const std::vector<std::string> expected = {deep + "a.conf",
                                             deep + "sub/b.conf"};
  EXPECT_EQ(expected, paths);
  // Every directory looked through took one open.
  EXPECT_EQ(kTavMaxConfigOpens - 302, budget.left);
}

TEST(ConfigSource, RelativePathsStartFromTheServerRoot) {
  const struct {
    const char* root;
    const char* path;
    const char* resolved;
  } cases[] = {
      {"/srv", "www", "/srv/www"},
      {"/srv/", "./www/", "/srv/www"},
      {"/srv/a", "../b//c", "/srv/b/c"},
      {"/srv", "../../..", "/"},
      {"/srv", "relative/etc", "/srv/relative/etc"},
      {"rel", "../../x", "../x"},
      // Absolute paths and the empty one are left as written.
      {"/srv", "/abs/./x/", "/abs/./x/"},
      {"/srv", "", ""},
  };
  TempTree tree;
  const std::string main = tree.file("httpd.conf", "");
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.root) + " " + c.path);
    TavApacheConfigSource source;
    ASSERT_EQ(0u, source.open({main.c_str(), c.root}));
    TavLCPString out;
    ASSERT_TRUE(source.resolve(c.path, strlen(c.path), &out));
    EXPECT_STREQ(c.resolved, out.getData());
  }
}

}  // namespace
