/*
 * Checks how Apache's conditional sections are read, at three levels: recognising a line, deciding
 * its condition, and following nested sections through included files. Conditions are decided
 * against a FakeConfig reached through callbacks, so defined names and paths come from sets in
 * memory, while modules go through a real module set. evaluate() takes one start line from parsing
 * to its value; readThrough() drives a condition stack over lists of lines and joins what happens
 * into one string to compare. The last tests call the module name, module set and file existence
 * functions directly.
 */
#include "apache_conditions.h"

#include <string.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

#include "test_files.h"

namespace {

// A configuration read so far: defined names, loaded modules (a real
// module set, Debian's build) and existing paths.
struct FakeConfig {
  // "!B" is a defined name that itself begins with "!", which shows that one "!" is taken off as
  // the negation and the rest is looked up as it stands.
  std::set<std::string> defined = {"A", "abc", "!B"};
  TavModuleSet modules{TavApacheBuild::kDebian};
  // Paths are compared as plain strings, without touching the file system, so a case must spell a
  // path exactly as it is here.
  std::set<std::string> files = {"base.conf", "/srv/site"};

  FakeConfig() {
    // Loaded through the same call that takes a LoadModule line's arguments, so mod_alias.c and
    // alias_module are both found afterwards. A load that fails is reported here, not just as odd
    // results in the cases.
    const char* load = "alias_module /usr/lib/apache2/modules/mod_alias.so";
    EXPECT_EQ(0u, modules.load(load, strlen(load)));
  }
  // The lambdas capture nothing and get this object back through their void* argument. The context
  // therefore holds a pointer to the FakeConfig, which must stay alive and in place while the
  // context is used.
  TavConditionContext context() {
    return {[](void* c, const char* name, size_t length) {
              return static_cast<FakeConfig*>(c)->defined.count(
                         std::string(name, length)) != 0;
            },
            [](void* c, const char* name, size_t length) {
              return static_cast<FakeConfig*>(c)->modules.isLoaded(name,
                                                                   length);
            },
            [](void* c, const char* path, size_t length) {
              return static_cast<FakeConfig*>(c)->files.count(
                         std::string(path, length)) != 0;
            },
            this};
  }
};

// "true", "false" or "malformed: why" for one start line.
std::string evaluate(const std::string& line) {
  // A new configuration for each call keeps the cases independent of one another and of their
  // order.
  FakeConfig config;
  const TavConditionLine parsed = tav_condition_line(line.data(), line.size());
  // "not a start" and "unclosed" are expected by none of the tables, so a line that does not parse
  // fails its case instead of passing for a false condition.
  if (parsed.type != TavConditionLine::kStart) return "not a start";
  if (!parsed.closed) return "unclosed";
  // Read for kMalformed alone, where the evaluator has to have set it: a null pointer must not be
  // appended to a std::string.
  const char* why = nullptr;
  switch (tav_evaluate_condition(parsed.kind, parsed.args, config.context(),
                                 &why)) {
    case TavConditionValue::kTrue: return "true";
    case TavConditionValue::kFalse: return "false";
    case TavConditionValue::kMalformed: return std::string("malformed: ") + why;
  }
  // Reached only by a value outside the three enumerators. Leaving out a default case lets
  // compilers warn when an enumerator is added.
  return "?";
}

TEST(ConditionLine, FindsStartsAndEndsOfTheFourKindsOnly) {
  struct Case {
    const char* line;
    const char* expected;  // type, kind, [args]
  } cases[] = {
      {"<IfDefine A>", "start <IfDefine> [A]"},
      {"  \t<ifmodule  mod_ssl.c  >", "start <IfModule> [mod_ssl.c]"},
      {"<IFVERSION >= 2.4>", "start <IfVersion> [>= 2.4]"},
      {"<IfFile \"a b\">", "start <IfFile> [\"a b\"]"},
      {"<IfDefine>", "start <IfDefine> []"},
      // Arguments run to the last ">"; what follows it is ignored.
      {"<IfDefine !NOPE>Define X", "start <IfDefine> [!NOPE]"},
      {"<IfDefine a>b>", "start <IfDefine> [a>b]"},
      {"<IfDefine A", "start <IfDefine> [A] unclosed"},
      {"</IfDefine>", "end <IfDefine>"},
      {"  </IFMODULE>", "end <IfModule>"},
      {"</IfVersion >", "end <IfVersion>"},
      {"</IfFile", "end <IfFile>"},
      // Other sections and words.
      {"<IfModuleX a>", "none"},
      {"<If \"true\">", "none"},
      {"<VirtualHost *:80>", "none"},
      {"</IfDefineX>", "none"},
      {"IfDefine A", "none"},
      {"# <IfDefine A>", "none"},
      {"<Iffy>", "none"},
      {"", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TavConditionLine line = tav_condition_line(c.line, strlen(c.line));
    // Stays empty if the type is none of the three below, which matches no expected text.
    std::string shown;
    switch (line.type) {
      case TavConditionLine::kNone: shown = "none"; break;
      // An end shows neither arguments nor a missing ">", so "</IfFile" and "</IfFile>" would give
      // the same text: an unclosed end still counts as an end.
      case TavConditionLine::kEnd:
        shown = std::string("end ") + tav_condition_name(line.kind);
        break;
      case TavConditionLine::kStart:
        // The arguments are a pointer and a length, not a terminated string. For "<IfDefine a>b>"
        // the length is 3, which keeps the inner ">" and leaves out the closing one.
        shown = std::string("start ") + tav_condition_name(line.kind) + " [" +
                std::string(line.args.text, line.args.length) + "]" +
                (line.closed ? "" : " unclosed");
        break;
    }
    EXPECT_EQ(c.expected, shown);
  }
}

// A missing name is malformed even after "!": "<IfDefine !>" must not pass for "not defined" and
// come out true. Quotes are taken off before the lookup, so an empty quoted name is missing too.
TEST(ConditionEvaluation, DefineModuleAndFileAsTheServerReadsThem) {
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"<IfDefine A>", "true"},
      {"<IfDefine !A>", "false"},
      {"<IfDefine NOPE>", "false"},
      {"<IfDefine !NOPE>", "true"},
      {"<IfDefine a>", "false"},  // names keep their letter case
      {"<IfDefine ABC>", "false"},
      {"<IfDefine ! A>", "false"},    // blanks after "!" are passed over
      {"<IfDefine !!B>", "false"},    // not "!B": defined
      {"<IfDefine !!A>", "true"},     // not "!A": undefined
      {"<IfDefine A NOPE>", "true"},  // only the first word counts
      {"<IfDefine NOPE A>", "false"},
      {"<IfDefine \"A\">", "true"},
      {"<IfDefine 'abc'>", "true"},
      {"<IfDefine>", "malformed: <IfDefine> without a name"},
      {"<IfDefine !>", "malformed: <IfDefine> without a name"},
      {"<IfDefine \"\">", "malformed: <IfDefine> without a name"},
      // Modules by identifier or source file, built in or loaded.
      {"<IfModule mod_alias.c>", "true"},
      {"<IfModule alias_module>", "true"},
      {"<IfModule mod_alias>", "false"},
      {"<IfModule MOD_ALIAS.C>", "false"},
      {"<IfModule !mod_ssl.c>", "true"},
      {"<IfModule mod_version.c>", "true"},  // built into Debian's server
      {"<IfModule http_module>", "true"},
      {"<IfModule mod_so.c nope.c>", "true"},
      {"<IfModule>", "malformed: <IfModule> without a module"},
      {"<IfFile base.conf>", "true"},
      {"<IfFile !base.conf>", "false"},
      {"<IfFile \"/srv/site\">", "true"},
      {"<IfFile nope>", "false"},
      {"<IfFile>", "malformed: <IfFile> without a path"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.expected, evaluate(c.line));
  }
}

TEST(ConditionEvaluation, VersionIsTwoFourWithAnyPatchLevel) {
  struct Case {
    const char* args;
    const char* expected;
  } cases[] = {
      // Decided whatever the patch level.
      {">= 2.4", "true"},
      {"< 2.5", "true"},
      {"> 2.2.34", "true"},
      {">= 2.4.0", "true"},
      {"< 2.4", "false"},
      {"< 2.4.0", "false"},
      {">= 2.5", "false"},
      {"2", "false"},
      {"!>= 2.5", "true"},
      {"!< 2.5", "false"},
      {"= 2.2", "false"},
      {"2.04", "true" /* = 2.4.0: 2.4.x may be it */},
      // Not decided by 2.4.x: true, negated or not.
      {">= 2.4.30", "true"},
      {"< 2.4.30", "true"},
      {"2.4.72", "true"},
      {"!= 2.4.72", "true"},
      {"<= 2.4", "true"},
      {"!> 2.4", "true"},
      // Regular expressions, tried on 2.4.0 to 2.4.99.
      {"~ ^2\\.4", "true"},
      {"~ ^2\\.4\\.\\d+$", "true"},
      {"!~ ^2\\.2", "true"},
      {"!~ ^2\\.4", "false"},
      {"= /^2\\.4/", "true"},
      {"== /^2\\.[0-3]\\./", "false"},
      {"/^2\\.4/", "true"},
      {"~ /^2\\.4/", "false"},  // the slashes are part of the expression
      {"~ ^2\\.4\\.[0-5]$", "true"},
      {"~ ^2\\.4\\.[^[:digit:]]", "false"},
      {"~ [", "true"},  // not compiled here: not decided
      // Refused by the server.
      {"", "malformed: <IfVersion> without a version"},
      {">=2.4",
       "malformed: <IfVersion> with a version that is not "
       "major[.minor[.patch]]"},
      {"2.4.72.1",
       "malformed: <IfVersion> with a version that is not "
       "major[.minor[.patch]]"},
      {"2.x",
       "malformed: <IfVersion> with a version that is not "
       "major[.minor[.patch]]"},
      {">= 2.",
       "malformed: <IfVersion> with a version that is not "
       "major[.minor[.patch]]"},
      {"=> 2.4",
       "malformed: <IfVersion> with an operator other than = == > "
       ">= < <= ~"},
      {"! = 2.4",
       "malformed: <IfVersion> with more than an operator and a "
       "version"},
      {"= /abc",
       "malformed: <IfVersion> with a regular expression without "
       "its final \"/\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // The arguments go through the line parser as well. Operators such as ">=" contain a ">"
    // themselves, which is harmless because the last one on the line closes it.
    EXPECT_EQ(c.expected, evaluate(std::string("<IfVersion ") + c.args + ">"));
  }
}

// Lines read through a condition stack as the configuration reader reads
// them: each file is a list of lines; "Include N" reads file N there.
// Gives the lines read as configuration, "!file:line why" for each line
// ignored, and "~file:line <Kind>" for each section left open at the end of
// its file.
std::string readThrough(const std::vector<std::vector<std::string>>& files) {
  FakeConfig config;
  // Made once for the whole run. It points at config, so names that a Define adds later are seen
  // by the conditions after it.
  const TavConditionContext context = config.context();
  TavConditionStack stack;
  std::string out;
  const auto note = [&out](const std::string& text) {
    out += out.empty() ? "" : " | ";
    out += text;
  };
  // A std::function because the lambda calls itself for an Include. The file number is not checked
  // against the list, and a file that includes itself would recurse without end, so the cases must
  // avoid both.
  std::function<void(unsigned)> read = [&](unsigned file) {
    // Marks where this file's sections begin on the shared stack, so that its ends cannot close a
    // section of the file that includes it.
    const TavConditionStack::FileMark mark = stack.beginFile();
    long number = 0;
    for (const std::string& line : files[file]) {
      ++number;
      const char* text = line.c_str();
      const size_t indent = strspn(text, " \t");
      // Tested before anything else: inside a failing section a Define must not take effect and an
      // Include must not be followed. The stack still has to see the lines, to count nested
      // sections and find the matching end.
      if (stack.skipping()) {
        stack.skip(text[indent] == '<' ? tav_condition_line(text, line.size())
                                       : TavConditionLine());
        continue;
      }
      if (text[indent] == '<') {
        const TavConditionLine c = tav_condition_line(text, line.size());
        // Other sections, such as <VirtualHost>, are kNone and go on below as ordinary
        // configuration lines.
        if (c.type != TavConditionLine::kNone) {
          // Takes starts and ends alike. A condition that is merely false also returns 0 and shows
          // in skipping() on the next line; TAV_MSG_LINE_IGNORED means a malformed start or an
          // unmatched end, with the reason in problem().
          const uint32_t rc = stack.take(c, context, file, number);
          if (rc == TAV_MSG_LINE_IGNORED)
            note("!" + std::to_string(file) + ":" + std::to_string(number) +
                 " " + stack.problem());
          else
            EXPECT_EQ(0u, rc);
          continue;
        }
      }
      // A prefix test, so an indented Define is not recognised. The line is also noted below,
      // which is why "Define X" appears in the expected text while an Include does not.
      if (line.rfind("Define ", 0) == 0) config.defined.insert(line.substr(7));
      if (line.rfind("Include ", 0) == 0) {
        read(static_cast<unsigned>(std::stoul(line.substr(8))));
        continue;
      }
      note(line);
    }
    TavConditionStack::Start first;
    const size_t open = stack.endFile(mark, &first);
    if (open != 0)
      note("~" + std::to_string(first.file) + ":" + std::to_string(first.line) +
           " " + tav_condition_name(first.kind) + " x" + std::to_string(open));
  };
  read(0);
  // With each file's leftovers closed by endFile, a depth other than 0 means that starts and ends
  // were miscounted.
  EXPECT_EQ(0u, stack.depth());
  return out;
}

TEST(ConditionStack, ReadsOnlyWhatHoldsAndSkipsToTheMatchingEnd) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> files;
    const char* expected;
  } cases[] = {
      {"nested, holding and failing",
       {{"a", "<IfDefine A>", "b", "<IfModule mod_ssl.c>", "c", "<IfModule x>",
         "d", "</IfModule>", "e", "</IfModule>", "f", "</IfDefine>", "g"}},
       "a | b | f | g"},
      {"a failing section hides a Define, and an Include",
       {{"<IfDefine NOPE>", "Define X", "Include 1", "</IfDefine>",
         "<IfDefine X>", "x", "</IfDefine>", "<IfDefine !X>", "y",
         "</IfDefine>"},
        {"never read"}},
       "y"},
      {"a Define read earlier counts further on",
       {{"Define X", "<IfDefine X>", "x", "</IfDefine>"}},
       "Define X | x"},
      {"only its own kind nests inside a failing section",
       {{"<IfDefine NOPE>", "<IfModule mod_alias.c>", "</IfDefine>", "a",
         "</IfModule>", "b"}},
       "a | !0:5 </IfModule> without a matching <IfModule> | b"},
      {"an end without its start is ignored",
       {{"</IfDefine>", "a", "<IfDefine A>", "</IfModule>", "b",
         "</IfDefine>"}},
       "!0:1 </IfDefine> without a matching <IfDefine> | a | "
       "!0:4 </IfModule> without a matching <IfModule> | b"},
      {"a malformed start: its section skipped, the reason kept",
       {{"<IfDefine>", "a", "</IfDefine>", "<IfDefine A", "b", "</IfDefine>",
         "<IfVersion >= 2.x>", "c", "</IfVersion>", "d"}},
       "!0:1 <IfDefine> without a name | "
       "!0:4 <IfDefine> without its closing \">\" | "
       "!0:7 <IfVersion> with a version that is not major[.minor[.patch]] | "
       "d"},
      {"a section never closed ends with its file",
       {{"a", "Include 1", "b", "Include 2", "c"},
        {"<IfDefine A>", "x", "<IfDefine A>"},
        {"<IfDefine NOPE>", "y"}},
       "a | x | ~1:1 <IfDefine> x2 | b | ~2:1 <IfDefine> x1 | c"},
      {"an included file cannot end its includer's section",
       {{"<IfDefine A>", "Include 1", "a", "</IfDefine>", "b"},
        {"</IfDefine>", "x"}},
       "!1:1 </IfDefine> without a matching <IfDefine> | x | a | b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, readThrough(c.files));
  }
}

// Of the 1025 starts, 1024 are taken and the last is refused and its section skipped, hiding
// "deep". The first end belongs to that refused section, so "shallow" is read at full depth, and
// the other 1024 ends bring the stack back to 0 before "out".
TEST(ConditionStack, NestingPastTheLimitSkipsTheDeeperSections) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < TavConditionStack::kMaxDepth + 1; ++i)
    lines.push_back("<IfDefine A>");
  lines.push_back("deep");
  lines.push_back("</IfDefine>");
  lines.push_back("shallow");
  for (size_t i = 0; i < TavConditionStack::kMaxDepth; ++i)
    lines.push_back("</IfDefine>");
  lines.push_back("out");
  // The numbers are written out, so a change of kMaxDepth needs a change here as well.
  EXPECT_EQ(
      "!0:1025 <IfDefine> nested more than 1024 sections deep | "
      "shallow | out",
      readThrough({lines}));
}

// The usual pair is mod_X.c and X_module. The core, the MPMs and LDAP do not follow it and need
// pairs of their own, in both directions.
TEST(ModuleNames, IdentifierAndSourceFileDeriveFromEachOther) {
  struct Case {
    const char* source;
    const char* identifier;
  } cases[] = {
      {"mod_alias.c", "alias_module"},
      {"mod_ssl.c", "ssl_module"},
      {"mod_php7.c", "php7_module"},
      {"mod_proxy_http.c", "proxy_http_module"},
      {"core.c", "core_module"},
      {"http_core.c", "http_module"},
      {"event.c", "mpm_event_module"},
      {"prefork.c", "mpm_prefork_module"},
      {"worker.c", "mpm_worker_module"},
      {"util_ldap.c", "ldap_module"},
  };
  char out[64];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    size_t n =
        tav_module_identifier(c.source, strlen(c.source), out, sizeof out);
    // The result is taken by its returned length, without relying on a final null character in
    // out.
    EXPECT_EQ(c.identifier, std::string(out, n));
    n = tav_module_source(c.identifier, strlen(c.identifier), out, sizeof out);
    EXPECT_EQ(c.source, std::string(out, n));
  }
  // No counterpart, or no room for it.
  for (const char* name :
       {"mod_.c", "alias.c", "mod_alias", "_module", "mod_mpm_event.c",
        "mod_core.c", "mod_http.c", "alias", "mod_x.cc"}) {
    // Names that follow the pattern but belong to an exception are refused: mod_http.c would give
    // http_module, which already stands for http_core.c, and the way back would lead to a
    // different file.
    SCOPED_TRACE(name);
    EXPECT_EQ(0u, tav_module_identifier(name, strlen(name), out, sizeof out));
    EXPECT_EQ(0u, tav_module_source(name, strlen(name), out, sizeof out));
  }
  // "mod_alias.c" has 11 characters and the buffer 10. The result is 0, not a shortened name that
  // could be taken for another module.
  EXPECT_EQ(0u, tav_module_source("alias_module", 12, out, 10));
}

TEST(ModuleSet, BuiltInModulesDependOnTheBuildAndLoadedOnesOnLoadModule) {
  TavModuleSet debian(TavApacheBuild::kDebian);
  TavModuleSet source(TavApacheBuild::kSource);
  const auto loaded = [](const TavModuleSet& set, const char* name) {
    return set.isLoaded(name, strlen(name));
  };
  for (const char* name :
       {"core.c", "mod_so.c", "mod_watchdog.c", "http_core.c",
        "mod_log_config.c", "mod_logio.c", "mod_version.c", "mod_unixd.c",
        "core_module", "so_module", "watchdog_module", "http_module",
        "log_config_module", "logio_module", "version_module",
        "unixd_module"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(loaded(debian, name));
  }
  for (const char* name : {"core.c", "http_core.c", "mod_so.c", "so_module"})
    EXPECT_TRUE(loaded(source, name)) << name;
  // Has to run before the loads below, which add some of these same modules to the set.
  for (const char* name : {"mod_version.c", "mod_alias.c", "mod_ssl.c",
                           "mpm_event_module", "event.c"})
    EXPECT_FALSE(loaded(source, name)) << name;

  for (const char* line :
       {"alias_module /usr/lib/apache2/modules/mod_alias.so",
        "  mpm_event_module modules/mod_mpm_event.so",
        "\"ssl_module\" modules/mod_ssl.so", "php7_module"}) {
    // The first word alone names the module, with blanks before it and quotes round it passed
    // over. A line without a file, like "php7_module", is accepted too.
    EXPECT_EQ(0u, source.load(line, strlen(line))) << line;
  }
  for (const char* name : {"mod_alias.c", "alias_module", "event.c",
                           "mpm_event_module", "mod_ssl.c", "mod_php7.c"})
    EXPECT_TRUE(loaded(source, name)) << name;
  // mod_mpm_event.c is not found although mod_mpm_event.so was loaded: the source name comes from
  // the identifier, which gives event.c, and not from the path of the .so file.
  for (const char* name : {"mod_mpm_event.c", "mod_alias", "ALIAS_MODULE",
                           "mod_alias.so", "mod_rewrite.c"})
    EXPECT_FALSE(loaded(source, name)) << name;
  EXPECT_EQ(TAV_MSG_LINE_IGNORED, source.load("  ", 2));
}

TEST(ConditionFiles, ExistenceIsAskedRelativeToTheServerRoot) {
  TempTree tree;
  tree.writeFile("conf/site.conf", "");
  tree.mkdir("sites");
  // A link whose target does not exist. The question is asked of the target, so the link counts as
  // missing below.
  tree.symlink("nowhere", "dangling");
  const std::string root = tree.root();
  const auto exists = [&root](const std::string& path) {
    return tav_apache_file_exists(root.c_str(), path.data(), path.size());
  };
  EXPECT_TRUE(exists("conf/site.conf"));
  EXPECT_TRUE(exists("sites"));
  EXPECT_TRUE(exists("./conf/../conf/site.conf"));
  // An absolute path is used as it stands, not appended to the server root.
  EXPECT_TRUE(exists(tree.path("conf/site.conf")));
  EXPECT_FALSE(exists("dangling"));
  EXPECT_FALSE(exists("conf/none.conf"));
  // An empty path is no file; joined to the root it would name the root directory, which does
  // exist.
  EXPECT_FALSE(exists(""));
}

}  // namespace
