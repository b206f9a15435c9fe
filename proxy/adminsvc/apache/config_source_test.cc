/*
 * Writes small trees of configuration files, reads each through a TavApacheConfigSource and
 * compares what comes out with what Apache would make of the same text. Most tests are tables
 * handed to run(), which calls readConfig() for each row and compares lines and reports. Tests
 * that need a failing status, a descriptor limit, small bounds or a generated tree call
 * readConfig() themselves. The last two leave it out: one expands an Include pattern directly, the
 * other asks an opened source to resolve paths. In the expected texts "@" stands for the temporary
 * tree, so they do not depend on where it lies.
 */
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

// Path within the tree and content, in the order the files are made. The first element of a pair
// is also how Reading::lines names the file.
typedef std::vector<std::pair<std::string, std::string>> Files;

// A limit of descriptors under which `free` more can be opened now.
rlim_t limitLeaving(int free) {
  // The limit bounds the number a descriptor may have, not how many are open, so the walk starts
  // at 0 and counts holes among the open ones too. With 0, 1, 2 and 4 open and `free` 3, it finds
  // 3, 5 and 6 unused and returns 7: the numbers below 7 leave exactly those three.
  int fd = 0;
  for (int left = free; left > 0; ++fd)
    if (fcntl(fd, F_GETFD) == -1) --left;
  return static_cast<rlim_t>(fd);
}

int openDescriptors() {
  DIR* d = opendir("/proc/self/fd");
  // Listing the descriptors opens one more, which shows up in the list. With 5 open before the
  // call, readdir gives 5 + 1 + 2 entries, the count ends at 7, and 7 - 2 is 5 again.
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
  // Stays 0 when the reading runs under a descriptor limit, since nothing is counted then.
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
      // Makes the directory the FIFO goes into, as mkfifo does not. For "conf.d/a.conf" that is
      // "conf.d/"; for a name without a slash, rfind gives npos, npos + 1 wraps to 0 and the path
      // is empty, which means the tree itself.
      tree.mkdir(f.first.substr(0, f.first.rfind('/') + 1));
      EXPECT_EQ(0, mkfifo(tree.path(f.first).c_str(), 0644));
    } else if (f.second.rfind("<link:", 0) == 0) {
      // Cuts off the six characters of "<link:" and the closing ">": "<link:.>" has 8 characters,
      // so substr(6, 1) leaves ".".
      tree.symlink(f.second.substr(6, f.second.size() - 7), f.first);
    } else {
      // Replaces each "@" in the content, so a test file cannot hold one of its own; "Include
      // @/a.conf" becomes an absolute path into the tree.
      tree.writeFile(f.first, replaceAll(f.second, "@", tree.root()));
    }
  }
  Reading out;
  tav_set_report_channel(TavReportChannel::kStandardError);
  StreamCapture err(stderr);
  // Taken once the capture is running, so descriptors it holds count as open before the source.
  const int before = openDescriptors();
  {
    // The inner block ends the source's life before the descriptors are counted again and before
    // the captured text is taken.
    TavApacheConfigSource source;
    const std::string path = tree.path(main);
    struct rlimit usual;
    getrlimit(RLIMIT_NOFILE, &usual);
    if (free >= 0) {
      struct rlimit few = usual;
      // Lowers only the soft limit; the hard one stays as it was, so the usual value can be set
      // again below without privileges.
      few.rlim_cur = limitLeaving(free);
      EXPECT_EQ(0, setrlimit(RLIMIT_NOFILE, &few));
    }
    TavApacheConfig config = {path.c_str(), tree.root().c_str()};
    config.maxOpens = limits.opens;
    config.maxLines = limits.lines;
    out.status = source.open(config);
    // Also entered after open() failed: next() then has to give null at once, and a test of such a
    // failure checks that no line came out.
    while (char* line = source.next()) {
      // Counting opens a directory and so needs a descriptor itself, which a limited reading may
      // not have to spare.
      if (free < 0)
        out.mostOpen = std::max(out.mostOpen, openDescriptors() - before);
      // Drops empty lines and those a comment leaves blank: "  # indented" comes out of the source
      // as two blanks, because only a "#" in the first column makes it skip the line altogether.
      if (std::string(line).find_first_not_of(" \t") == std::string::npos)
        continue;
      const TavOrigin at = source.origin();
      // The text is copied here because the line is valid only until the next call of next(), and
      // the origin's file name only while the source lives. The cut removes the tree's path and
      // the slash after it, which relies on the source naming its files by absolute path.
      out.lines.push_back(std::string(at.file).substr(tree.root().size() + 1) +
                          ":" + std::to_string(at.line) + " " + line);
    }
    // A failure of open() is kept; otherwise the status is asked for after the last line, since
    // next() gives null both at the end and on a failure.
    if (out.status == 0) out.status = source.status();
    // Has to come before the count below, which needs a free descriptor.
    setrlimit(RLIMIT_NOFILE, &usual);
  }
  EXPECT_EQ(before, openDescriptors()) << "a file was left open";
  // Undoes the replacement made in the contents, so that expected reports are written with "@" as
  // well.
  out.reports = replaceAll(err.text(), tree.root(), "@");
  tav_set_report_channel(TavReportChannel::kLog);
  return out;
}

std::string repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// Moves on by one character after a match, so overlapping matches count too: "aa" is in "aaa"
// twice. A report expected once must therefore be given with enough text to be unique.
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

// For readings that reach the end of the configuration: each must finish with status 0. Lines are
// compared whole and in order. Reports are searched for as parts of the text, so a row that lists
// some does not rule out others beside them; a row that lists none requires silence.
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

// Comments are cut before variables are expanded, so the "#" that ${v} brings in stays: "X ${v}"
// becomes "X a # b". Directives are recognised after expansion, which is why "${inc} x.conf" acts
// as an Include. Names are told apart by case (b is defined, ${B} is not), a Define without a
// value gives nothing to insert, and ${PATH} shows that the environment of the test process is not
// used.
TEST(ConfigSource, Variables) {
  // clang-format off
  run({
      {"a variable counts from its Define on",
       {{"httpd.conf", "X ${root}\nDefine root /srv\nX ${root}/www\n"}},
       {"httpd.conf:1 X ${root}", "httpd.conf:3 X /srv/www"},
       {"line 1: ${root} is not defined; it stays as written."}},
      {"quoted values, redefined, directives in any case",
       {{"httpd.conf",
         "Define d \"/my dir\"\nX ${d}\nDefine n 1\ndefine n 2\nX ${n}${n}\n"}},
       {"httpd.conf:2 X /my dir", "httpd.conf:5 X 22"}, {}},
      {"no value, UnDefine, another case, the environment: as written",
       {{"httpd.conf",
         "Define flag\nDefine a 1\nUnDefine a\nDefine b 2\n"
         "X ${flag} ${a} ${B} ${PATH} ${b\n"}},
       {"httpd.conf:5 X ${flag} ${a} ${B} ${PATH} ${b"},
       {"${flag} is not defined", "${a} is not defined", "${B} is not defined",
        "${PATH} is not defined"}},
      {"one warning a name, at its first use",
       {{"httpd.conf", "Include a.conf\nX ${u} ${u}\n"},
        {"a.conf", "X ${u}\n"}},
       {"a.conf:1 X ${u}", "httpd.conf:2 X ${u} ${u}"},
       {"@/a.conf\", line 1: ${u} is not defined"}},
      {"expanded before the line is looked at, in every file after",
       {{"httpd.conf", "Include def.conf\n${inc} x.conf\nX ${v}\n"},
        {"def.conf", "Define inc Include\nDefine v \"a # b\"\n"},
        {"x.conf", "in x\n"}},
       {"x.conf:1 in x", "httpd.conf:3 X a # b"}, {}},
  });
  // clang-format on
}

// Values that double themselves, and long values, stay within the bound of
// an expanded line: the line that would pass it is ignored with a record
// naming it, and the reading goes on.
TEST(ConfigSource, ExpandedLinesAreBounded) {
  std::string doubling = "Define A " + std::string(1000, 'a') + "\n";
  for (int i = 0; i < 40; ++i) doubling += "Define A ${A}${A}\n";
  doubling += "X ${A}\nDefine B " + std::string(70000, 'b') + "\nX ${B}\n";
  const Reading r = readConfig({{"httpd.conf", doubling}});
  EXPECT_EQ(0u, r.status);
  ASSERT_EQ(2u, r.lines.size());
  // Six doublings fit: 64,000 bytes.
  EXPECT_EQ("httpd.conf:42 X " + std::string(64000, 'a'), r.lines[0]);
  EXPECT_EQ("httpd.conf:44 X ${B}", r.lines[1]);
  EXPECT_EQ(1u, count(r.reports,
                      "\"@/httpd.conf\", line 8, is ignored: it is "
                      "longer than 65536 bytes once its variables "
                      "are expanded."))
      << r.reports.substr(0, 400);
  EXPECT_EQ(34u, count(r.reports, "once its variables are expanded"));
  EXPECT_EQ(1u, count(r.reports,
                      "line 43, is ignored: Define of a value "
                      "longer than 65536 bytes"));
  EXPECT_EQ(1u, count(r.reports, "${B} is not defined"));
}

TEST(ConfigSource, ConditionalSectionsAsTheServerEvaluatesThem) {
  // Debian's conf-available/serve-cgi-bin.conf.
  const std::string serveCgiBin =
      "<IfModule mod_alias.c>\n"
      "\t<IfModule mod_cgi.c>\n\t\tDefine ENABLE_USR_LIB_CGI_BIN\n"
      "\t</IfModule>\n"
      "\t<IfModule mod_cgid.c>\n\t\tDefine ENABLE_USR_LIB_CGI_BIN\n"
      "\t</IfModule>\n"
      "\t<IfDefine ENABLE_USR_LIB_CGI_BIN>\n"
      "\t\tScriptAlias /cgi-bin/ /usr/lib/cgi-bin/\n"
      "\t</IfDefine>\n"
      "</IfModule>\n";
  // clang-format off
  run({
      {"<IfDefine> by the names Define gave above the line, value or not",
       {{"httpd.conf",
         "<IfDefine A>\nX early\n</IfDefine>\nDefine A\n<IfDefine A>\nX a\n"
         "</IfDefine>\n<ifdefine !A>\nX not-a\n</IFDEFINE>\nUnDefine A\n"
         "<IfDefine !A>\nX undefined\n</IfDefine>\n"}},
       {"httpd.conf:6 X a", "httpd.conf:13 X undefined"}, {}},
      {"Debian's serve-cgi-bin.conf: no ScriptAlias without a CGI module",
       {{"httpd.conf", "LoadModule alias_module mod_alias.so\n" + serveCgiBin}},
       {}, {}},
      {"and with one",
       {{"httpd.conf", "LoadModule alias_module mod_alias.so\n"
                       "LoadModule cgid_module mod_cgid.so\n" + serveCgiBin}},
       {"httpd.conf:11 \t\tScriptAlias /cgi-bin/ /usr/lib/cgi-bin/"}, {}},
      {"<IfModule> by identifier or source file, built in or loaded before",
       {{"httpd.conf",
         "<IfModule mod_ssl.c>\nX ssl\n</IfModule>\n"
         "<IfModule so_module>\nX so\n</IfModule>\n"
         "<IfModule !ssl_module>\nX no-ssl\n</IfModule>\n"
         "LoadModule ssl_module mod_ssl.so\n"
         "<IfModule mod_ssl.c>\nX ssl-loaded\n</IfModule>\n"}},
       {"httpd.conf:5 X so", "httpd.conf:8 X no-ssl",
        "httpd.conf:12 X ssl-loaded"}, {}},
      {"<IfVersion> against 2.4, a comparison 2.4.x does not decide holds",
       {{"httpd.conf",
         "<IfVersion >= 2.4>\nX ge\n</IfVersion>\n"
         "<IfVersion < 2.4>\nX lt\n</IfVersion>\n"
         "<IfVersion >= 2.4.30>\nX patch\n</IfVersion>\n"
         "<IfVersion = /^2\\.2/>\nX re\n</IfVersion>\n"}},
       {"httpd.conf:2 X ge", "httpd.conf:8 X patch"}, {}},
      {"<IfFile> from the server root in force",
       {{"httpd.conf",
         "<IfFile conf/here>\nX here\n</IfFile>\n"
         "<IfFile !conf/gone>\nX gone\n</IfFile>\n"
         "ServerRoot conf\n<IfFile here>\nX relative\n</IfFile>\n"},
        {"conf/here", ""}},
       {"httpd.conf:2 X here", "httpd.conf:5 X gone",
        "httpd.conf:9 X relative"}, {}},
      {"nothing inside a failing section is read: no Include, no Define, "
       "no section",
       {{"httpd.conf",
         "<IfDefine NOPE>\nInclude fifo\nDefine D v\n<VirtualHost *:80>\n"
         "</IfDefine>\nX ${D}\n"},
        {"fifo", "<fifo>"}},
       {"httpd.conf:6 X ${D}"}, {"${D} is not defined"}},
      {"sections nest; a failing one counts only its own kind",
       {{"httpd.conf",
         "<IfModule so_module>\n<IfDefine NOPE>\n<IfDefine A>\n</IfDefine>\n"
         "X hidden\n</IfModule>\nX still\n</IfDefine>\nX inside\n"
         "</IfModule>\nX after\n"}},
       {"httpd.conf:9 X inside", "httpd.conf:11 X after"}, {}},
      {"variables count in a start line",
       {{"httpd.conf",
         "Define WHICH A\nDefine A\n<IfDefine ${WHICH}>\nX yes\n</IfDefine>\n"}},
       {"httpd.conf:4 X yes"}, {}},
      {"a start the server refuses: a warning, its section skipped",
       {{"httpd.conf",
         "<IfDefine>\nX a\n</IfDefine>\n<IfModule mod_so.c\nX b\n"
         "</IfModule>\nX c\n"}},
       {"httpd.conf:7 X c"},
       {"line 1, is ignored: <IfDefine> without a name.",
        "line 4, is ignored: <IfModule> without its closing \">\"."}},
      {"a section never closed ends with its file, with a warning",
       {{"httpd.conf", "Include a.conf\nX after\nInclude b.conf\nX last\n"},
        {"a.conf", "<IfDefine NOPE>\nX hidden\n"},
        {"b.conf", "<IfModule so_module>\nX open\n"}},
       {"httpd.conf:2 X after", "b.conf:2 X open", "httpd.conf:4 X last"},
       {"\"@/a.conf\": the <IfDefine> of line 1 is never closed; it ends "
        "with the file.",
        "\"@/b.conf\": the <IfModule> of line 1 is never closed"}},
      {"an included file cannot close its includer's section",
       {{"httpd.conf",
         "<IfModule so_module>\nInclude end.conf\nX inside\n</IfModule>\n"
         "X after\n"},
        {"end.conf", "</IfModule>\n"}},
       {"httpd.conf:3 X inside", "httpd.conf:5 X after"},
       {"\"@/end.conf\", line 1, is ignored: </IfModule> without a matching "
        "<IfModule>."}},
  });
  // clang-format on
}

TEST(ConfigSource, MacrosExpandWhereTheyAreUsed) {
  // Goes in front of the rows that expand macros: unless macro_module is loaded, a Use is ignored
  // with a warning.
  const std::string load = "LoadModule macro_module mod_macro.so\n";
  std::string deep = load;
  for (int i = 0; i <= 33; ++i) {
    deep += "<Macro M" + std::to_string(i) + ">\nUse M" +
            std::to_string(i + 1) + "\n</Macro>\n";
  }
  deep += "<Macro M34>\nX deepest\n</Macro>\nUse M0\nX after\n";
  // clang-format off
  run({
      {"a template, read where it is used, its parameters replaced",
       {{"httpd.conf",
         load + "<Macro VHost $name $domain>\n<VirtualHost *:80>\n"
                "ServerName $domain\nServerAlias www.$domain\n</VirtualHost>\n"
                "</Macro>\nUse VHost a a.example\nuse vhost b \"b.example\"\n"}},
       {"httpd.conf:8 <VirtualHost *:80>", "httpd.conf:8 ServerName a.example",
        "httpd.conf:8 ServerAlias www.a.example", "httpd.conf:8 </VirtualHost>",
        "httpd.conf:9 <VirtualHost *:80>", "httpd.conf:9 ServerName b.example",
        "httpd.conf:9 ServerAlias www.b.example", "httpd.conf:9 </VirtualHost>"},
       {"\"@/httpd.conf\": line 7: macro 'VHost': parameter '$name' (#1) is "
        "never used."}},
      {"without mod_macro a Use is ignored, and the block is never read",
       {{"httpd.conf", "<Macro M>\nX body\n</Macro>\nUse M\nX after\n"}},
       {"httpd.conf:5 X after"},
       {"line 4, is ignored: Use needs mod_macro, which is not loaded"}},
      {"a recursive Use is refused, the reading goes on",
       {{"httpd.conf",
         load + "<Macro A>\nUse B\n</Macro>\n<Macro B>\nUse A\n</Macro>\n"
                "Use A\nX after\n"}},
       {"httpd.conf:9 X after"},
       {"\"@/httpd.conf\", line 8, is ignored: recursive use of macro 'A'."}},
      {"conditions, variables and Include in a macro count where it is used",
       {{"httpd.conf",
         load + "<Macro M $x $f>\n<IfDefine $x>\nX $x ${v}\n</IfDefine>\n"
                "Include $f\n</Macro>\nDefine ON\nDefine v 1\n"
                "Use M ON inc.conf\nUse M OFF inc.conf\n"},
        {"inc.conf", "X inc\n"}},
       {"httpd.conf:10 X ON 1", "inc.conf:1 X inc", "inc.conf:1 X inc"}, {}},
      {"a section never closed ends with the macro's lines",
       {{"httpd.conf",
         load + "<Macro M>\n<IfDefine NOPE>\n</Macro>\nUse M\nX after\n"}},
       {"httpd.conf:6 X after"},
       {"the <IfDefine> of line 5 is never closed; it ends with the macro's "
        "lines"}},
      {"a block never closed is dropped at the end of its file",
       {{"httpd.conf", load + "Include m.conf\nUse M\nX after\n"},
        {"m.conf", "<Macro M>\nX body\n"}},
       {"httpd.conf:4 X after"},
       {"\"@/m.conf\", line 1, is ignored: macro 'M' is never closed",
        "\"@/httpd.conf\", line 3, is ignored: Use of macro 'M', which is "
        "not defined."}},
      {"Use nested 32 deep at most",
       {{"httpd.conf", deep}},
       {"httpd.conf:108 X after"},
       {"line 107, is ignored: macro 'M32' used inside 32 expansions."}},
  });
  // clang-format on
}

TEST(ConfigSource, TheEnvironmentOfDebiansEnvvars) {
  const std::string envvars =
      "unset HOME\nexport WEBROOT=/srv/web\nA=env\n"
      "if [ x ]; then\n\tB=in-if\nfi\nexport C=$WEBROOT/c\n"
      "export BIG=" +
      std::string(70000, 'b') + "\n";
  // clang-format off
  run({
      {"after Define, never for <IfDefine>; APACHE_CONFDIR as apache2ctl sets it",
       {{"envvars", envvars},
        {"httpd.conf",
         "Define A def\nX ${WEBROOT} ${A} ${C} ${B}\n"
         "UnDefine A\nX ${A}\n<IfDefine WEBROOT>\nX no\n</IfDefine>\n"
         "<IfFile ${APACHE_CONFDIR}/envvars>\nX confdir\n</IfFile>\n"}},
       {"httpd.conf:2 X /srv/web def /srv/web/c ${B}", "httpd.conf:4 X env",
        "httpd.conf:9 X confdir"},
       {"${B} is not defined",
        "\"@/envvars\", line 8, is ignored: a value longer than 65536 bytes"}},
      {"none: nothing from the environment, and no word about it",
       {{"httpd.conf", "X ${APACHE_CONFDIR}\n"}},
       {"httpd.conf:1 X ${APACHE_CONFDIR}"}, {"${APACHE_CONFDIR} is not defined"}},
      {"one that cannot be read is a warning",
       {{"envvars/x", ""}, {"httpd.conf", "X ${APACHE_CONFDIR}\n"}},
       {"httpd.conf:1 X ${APACHE_CONFDIR}"},
       {"\"@/envvars\": not read (Is a directory): the variables it sets "
        "stay undefined.", "${APACHE_CONFDIR} is not defined"}},
  });
  // clang-format on
}

TEST(ConfigSource, IncludeOrderAsApacheReadsIt) {
  // Bytes sort "." before capitals and capitals before small letters, which gives .hidden.conf, B,
  // Z.conf, a.conf, b.conf, sub. The file x3 matches x* but cannot lead to y/, so it is passed
  // over. The four Includes give 7, 3, 2 and 6 files.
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
  // Passing over x3 and the dot-file must not cost a warning.
  EXPECT_EQ("", r.reports);
}

// "ServerRoot sub" starts from the root in force, and "ServerRoot @" goes back with an absolute
// path; the same "Include b.conf" reads two different files in between. Paths are folded as text,
// so "x/.." cancels out without x being looked up. An ignored empty ServerRoot leaves the previous
// directory in force.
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
  // The same link is merely skipped with a warning when an Include names it; as the main file it
  // ends the reading.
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
    // The first Include names a directory in both variants; only the links further down differ.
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
    // The exact number of lines is left open. What matters is that some came out before the
    // descriptors ran out and that the chain of 20 was not finished.
    EXPECT_LT(r.lines.size(), 20u);
    EXPECT_EQ(1u, count(r.reports, "cannot be opened: Too many open files."))
        << r.reports;
    // Running out of descriptors is no fault of the one file, so it must not be taken for a file
    // to pass over: the rest of the configuration would silently be missing.
    EXPECT_EQ(0u, count(r.reports, "skipped")) << r.reports;
  }
}

TEST(ConfigSource, NestingAndOpenFilesAreBounded) {
  // f1 includes f2 ... includes f40; each level holds one file open.
  Files chain = {{"httpd.conf", "Include f1.conf\n"}};
  // More files than may be nested, so that the bound ends the chain and not a missing file.
  for (int i = 1; i <= 40; ++i) {
    chain.push_back({"f" + std::to_string(i) + ".conf",
                     "in " + std::to_string(i) + "\nInclude f" +
                         std::to_string(i + 1) + ".conf\n"});
  }
  Reading r = readConfig(chain);
  EXPECT_EQ(0u, r.status);
  // The main file is level 0 and f1 to f32 are levels 1 to 32. Each of those hands out its "in"
  // line, while the Include lines stay with the source. Unlike the bounds on a whole reading, this
  // one only leaves a warning, and the status stays 0.
  ASSERT_EQ(static_cast<size_t>(kTavMaxIncludeDepth), r.lines.size());
  EXPECT_EQ("f32.conf:1 in 32", r.lines.back());
  EXPECT_EQ(1u, count(r.reports,
                      "\"@/f32.conf\", line 2: \"@/f33.conf\" is "
                      "not read: includes are nested more than "
                      "32 levels deep."))
      << r.reports;
  // Reached while the line of f32.conf is handed out: the main file and 32 included ones are open
  // together.
  EXPECT_EQ(kTavMaxIncludeDepth + 1, r.mostOpen);

  // Many files at one level: one open at a time.
  Files wide = {{"httpd.conf", "Include conf.d/*.conf\n"}};
  for (int i = 0; i < 100; ++i)
    wide.push_back({"conf.d/" + std::to_string(1000 + i) + ".conf", "x\n"});
  r = readConfig(wide);
  EXPECT_EQ(100u, r.lines.size());
  // The main file and the one file being read.
  EXPECT_EQ(2, r.mostOpen);
}

// A reading takes so many opens and lines and no more: past either it
// ends with one record that says which bound, and where. Files included
// again and again (each includes all of them) fan out factorially, yet
// the reading ends.
TEST(ConfigSource, AReadingIsBounded) {
  // Files already on the chain are passed over, so the chains are the orders of four files: 4 + 12
  // + 24 + 24 = 64 files read, more than the 50 allowed, from only five files on disk.
  Files fanOut = {{"httpd.conf", "first\nInclude f*.conf\n"}};
  for (int i = 1; i <= 4; ++i)
    fanOut.push_back({"f" + std::to_string(i) + ".conf", "Include f*.conf\n"});
  Files wide = {{"httpd.conf", "first\nInclude conf.d\n"}};
  // Of the 50 opens, the main file and conf.d take two, which leaves 48 for 100.conf to 147.conf;
  // 148.conf is the first too many.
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
    // The shorter text makes sure that the levels still open add no record of their own as the
    // reading ends.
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
  // One "*" for each of the 300 directories. The second one also meets d/top.conf, which is a file
  // where a directory is needed and so yields nothing.
  std::string pattern = root.root() + "/";
  for (int i = 0; i < 300; ++i) pattern += "*/";
  TavIncludeList list;
  TavOpenBudget budget;
  // Calls the expansion without a source around it, so the budget counts nothing but the
  // directories of this pattern.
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

// A ".." at the top of an absolute path has nothing left to remove and drops out, so "/srv" with
// "../../.." gives "/". From a relative root it must stay: "rel/../../x" is "../x".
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
  // Empty, so that no ServerRoot line can replace the directory given to open().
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
