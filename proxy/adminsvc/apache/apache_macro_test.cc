/*
 * Runs small configurations held in memory through TavMacros and compares everything that comes
 * out as one string. readThrough() plays the configuration reader: it sends each line to the
 * macros or notes it as configuration, and drains the expansions a line opened before going on to
 * the next. Refusals and warnings are noted in the same string, so a comparison covers their order
 * as well as their text. The tests go from recognizing single lines through substitution, nesting
 * and refusals to the limits and a large number of macros.
 */
#include "apache_macro.h"

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

namespace {

// The outer index is the file's number, as "Include N" names it; each inner vector holds that
// file's lines.
typedef std::vector<std::vector<std::string>> Files;

// Reads `files` (file 0 first; "Include N" reads file N in its place)
// through the macros as the configuration reader does: a block being
// defined takes every line; <Macro>, </Macro>, UndefMacro and Use are the
// macros'; every other line is configuration, shown as it is, with
// "@macro:line" when an expansion gave it. A refused line shows as
// "!why", warnings as "?warnings". An expansion ends like a file.
std::string readThrough(const Files& files, TavMacros& macros) {
  std::string out;
  const auto note = [&out](const std::string& text) {
    out += out.empty() ? "" : " | ";
    out += text;
  };
  // Accepts 0 and TAV_MSG_LINE_IGNORED; another code, such as want of memory, fails the test.
  // Warnings are looked at in both cases, because a call can warn and then refuse.
  const auto check = [&](uint32_t rc) {
    if (rc == TAV_MSG_LINE_IGNORED) {
      note(std::string("!") + macros.problem());
    } else {
      EXPECT_EQ(0u, rc);
    }
    if (*macros.warnings() != 0) note(std::string("?") + macros.warnings());
  };
  // Declared ahead of its body because process() calls it for an Include while it calls process()
  // itself. The lambdas hold it by reference and so see the function assigned further down.
  std::function<void(unsigned, int)> read;
  const auto process = [&](const char* line, size_t length, unsigned file,
                           long number, int depth, const std::string& from) {
    // Comes before the line is sorted: inside a block a Use or an Include is just text.
    if (macros.defining()) {
      bool ended = false;
      check(macros.add(line, length, &ended));
      return;
    }
    const TavMacroLine m = tav_macro_line(line, length);
    switch (m.type) {
      case TavMacroLine::kDefine: check(macros.define(m, file, number)); return;
      // Reached when no block is open, since add() takes the </Macro> that ends one.
      case TavMacroLine::kEnd: note("stray </Macro>"); return;
      case TavMacroLine::kUndefine: check(macros.undefine(m.args)); return;
      case TavMacroLine::kUse:
        // The depth goes along as the tag, by which drain() later knows the expansions of its own
        // level.
        check(macros.use(m.args, file, number, depth));
        return;
      case TavMacroLine::kNone: break;
    }
    const std::string text(line, length);
    // With position 0, rfind() tests for a beginning and does not search the rest of the line.
    if (text.rfind("Include ", 0) == 0) {
      // One level deeper, so the included file's expansions carry another tag than the one that
      // may be reading this Include.
      read(static_cast<unsigned>(std::stoul(text.substr(8))), depth + 1);
      return;
    }
    note(text + from);
  };
  // The lines of the expansions opened at `depth`, innermost first.
  const auto drain = [&](int depth) {
    // The tag check stops an included file from reading on in the expansion that included it. When
    // M, used at depth 0, holds "Include 1", drain(1) sees tag 0 and leaves M's remaining lines
    // until the file is done.
    while (macros.expanding() && macros.tag() == depth) {
      size_t length = 0;
      char* line = macros.next(&length);
      if (line == nullptr) {
        // The expansion has just closed, so a block begun in it ends here. The loop then starts
        // over, because tag() may be asked only while an expansion is still open.
        check(macros.endOfFile());
        continue;
      }
      // Taken before process(), which may open another expansion and so change what origin()
      // describes.
      const TavMacros::Origin o = macros.origin();
      // Passes the place of the Use line, so a definition made by an expansion is recorded there
      // and not at a line of the block.
      process(line, length, o.usedFile, o.usedLine, depth,
              std::string(" @") + o.macro + ":" + std::to_string(o.bodyLine));
    }
  };
  read = [&](unsigned file, int depth) {
    long number = 0;
    for (const std::string& line : files[file]) {
      process(line.data(), line.size(), file, ++number, depth, "");
      // Drained after each line, which puts an expansion's lines ahead of the file's next one.
      drain(depth);
    }
    // Gives up a block this file left open, so that it does not swallow lines of the file that
    // included it.
    check(macros.endOfFile());
  };
  read(0, 0);
  // An expansion still open here would mean that lines were left unread.
  EXPECT_FALSE(macros.expanding());
  return out;
}

std::string readThrough(const Files& files) {
  TavMacros macros;
  return readThrough(files, macros);
}

// The lines expected as "none" include near misses: "Used x" and "<MacroX a>" begin with a macro
// word but go on with a letter, and "# Use M" has another first word.
TEST(MacroLine, KnowsItsFourLinesInAnyCase) {
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"<Macro VHost $name>", "define [VHost $name]"},
      {"  <macro  M  >", "define [M]"},
      {"<Macro M $a", "define [M $a] unclosed"},
      {"<Macro>", "define []"},
      {"</Macro>", "end"},
      {"\t</MACRO>", "end"},
      {"Use VHost a b", "use [VHost a b]"},
      {"  use  m ", "use [m]"},
      {"UndefMacro M", "undefine [M]"},
      {"<MacroX a>", "none"},
      {"Used x", "none"},
      {"UseCanonicalName On", "none"},
      {"User www-data", "none"},
      {"# Use M", "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const TavMacroLine m = tav_macro_line(c.line, strlen(c.line));
    const std::string args =
        "[" + std::string(m.args.text, m.args.length) + "]";
    std::string shown;
    switch (m.type) {
      case TavMacroLine::kNone: shown = "none"; break;
      case TavMacroLine::kDefine:
        // An unclosed <Macro> is still a definition to the sorter; refusing it is left to
        // define().
        shown = "define " + args + (m.closed ? "" : " unclosed");
        break;
      case TavMacroLine::kEnd: shown = "end"; break;
      case TavMacroLine::kUse: shown = "use " + args; break;
      case TavMacroLine::kUndefine: shown = "undefine " + args; break;
    }
    EXPECT_EQ(c.expected, shown);
  }
}

// The expected lines are what the server made of the same definitions
// (apache2 with mod_macro, -D DUMP_RUN_CFG).
TEST(Macros, SubstituteAsTheServerDoes) {
  struct Case {
    const char* name;
    Files files;
    const char* expected;
  } cases[] = {
      {"the longest parameter at each place; names in any case",
       {{"<Macro VHost $a $ab>", "Define R_$a_$ab $ab$a", "</Macro>",
         "use vhost x y"}},
       "?macro 'VHost': parameter '$a' (#1) begins parameter '$ab' (#2) | "
       "Define R_x_y yx @VHost:1"},
      {"no word boundary: a parameter inside a word is replaced",
       {{"<Macro M $a>", "Define R $aa$a.$a", "</Macro>", "Use M v"}},
       "Define R vav.v @M:1"},
      {"arguments as the server splits them, substituted as they are",
       {{"<Macro M $a>", "  X $a", "</Macro>", "Use M \"a b\"", "Use M 'a b'",
         "Use M \"a\\\"b\"", "Use M a\\\\b"}},
       "  X a b @M:1 |   X a b @M:1 |   X a\"b @M:1 |   X a\\b @M:1"},
      {"@ quotes its argument; $ and % do not",
       {{"<Macro M @y %z $w>", "X @y %z $w", "</Macro>",
         "Use M 'a\"b\\c d' '\"q\"' ''"}},
       "?macro 'M': argument #3 is empty | "
       "X \"a\\\"b\\\\c d\" \"q\"  @M:1"},
      {"a replacement is never looked at again",
       {{"<Macro M $a $b>", "X $a-$b", "</Macro>", "Use M $b x"}},
       "X $b-x @M:1"},
      {"variables stay for the reader to expand",
       {{"<Macro M $a>", "Define R_$a ${$a}", "</Macro>", "Use M v"}},
       "Define R_v ${v} @M:1"},
      {"a parameter without a prefix is replaced too, with a warning",
       {{"<Macro M a>", "Define R a", "</Macro>", "Use M v"}},
       "?macro 'M': parameter 'a' (#1) does not begin with $, % or @ | "
       "Define R v @M:1"},
      {"the server's other warnings",
       {{"<Macro E>", "</Macro>", "Use E", "<Macro M $a $b>", "X $a",
         "</Macro>", "<Macro m $c>", "Y $c", "</Macro>", "Use M 1"}},
       "?macro 'E' is empty | "
       "?macro 'M': parameter '$b' (#2) is never used | "
       "?macro 'm' defined again, replacing the one of line 4 | Y 1 @m:1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, readThrough(c.files));
  }
}

TEST(Macros, ExpansionsNestAndAreReadInPlace) {
  // Line numbers in the origins count lines that are not shown: "</VirtualHost>" is @Site:3
  // because "Use Name $h" was the second. For the nested definition, "Use Outer v" turns "X $a$b"
  // into "X v$b" while defining Inner, and "Use Inner w" then makes "X vw" of it.
  struct Case {
    const char* name;
    Files files;
    const char* expected;
  } cases[] = {
      {"a Use inside a macro, and a definition made by one",
       {{"<Macro Site $h>", "<VirtualHost *:80>", "Use Name $h",
         "</VirtualHost>", "</Macro>", "<Macro Name $n>", "ServerName $n",
         "</Macro>", "Use Site shop", "after"}},
       "<VirtualHost *:80> @Site:1 | ServerName shop @Name:1 | "
       "</VirtualHost> @Site:3 | after"},
      {"a macro defined inside another, once that one is used",
       {{"<Macro Outer $a>", "<Macro Inner $b>", "X $a$b", "</Macro>",
         "</Macro>", "Use Inner 1", "Use Outer v", "Use Inner w"}},
       "!Use of macro 'Inner', which is not defined | X vw @Inner:1"},
      {"an Include inside an expansion is read before the rest of it",
       {{"<Macro M $a>", "one $a", "Include 1", "two $a", "</Macro>", "Use M x",
         "three"},
        {"included", "Use N"}},
       "one x @M:1 | included | !Use of macro 'N', which is not defined | "
       "two x @M:3 | three"},
      {"UndefMacro ends a macro",
       {{"<Macro M $a>", "X $a", "</Macro>", "UndefMacro m", "Use M v",
         "UndefMacro M"}},
       "!Use of macro 'M', which is not defined | "
       "!UndefMacro of macro 'M', which is not defined"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, readThrough(c.files));
  }
}

TEST(Macros, RefusedLinesAreReportedAndTheirBlocksNeverRead) {
  // The lines "A", "B" and "C" of refused blocks must not turn up in the expected text. In the
  // last case the argument "<Macro" makes the line "<Macro N>", so the expansion itself opens a
  // block; its end refuses N, and "after" is read as configuration again.
  struct Case {
    const char* name;
    Files files;
    const char* expected;
  } cases[] = {
      {"recursion, direct and through another macro",
       {{"<Macro M $a>", "before", "Use M $a", "after", "</Macro>", "Use M v",
         "<Macro A $x>", "Use B $x", "</Macro>", "<Macro B $y>", "Use A $y",
         "</Macro>", "Use A v"}},
       "before @M:1 | !recursive use of macro 'M' | after @M:3 | "
       "!recursive use of macro 'A'"},
      {"arguments that do not match the parameters",
       {{"<Macro M $a>", "X $a", "</Macro>", "Use M", "Use M 1 2", "Use NOPE",
         "Use"}},
       "!macro 'M' used with 0 arguments instead of 1 | "
       "!macro 'M' used with 2 arguments instead of 1 | "
       "!Use of macro 'NOPE', which is not defined | "
       "!Use without a macro name"},
      {"definitions the server refuses",
       {{"<Macro>", "A", "</Macro>", "<Macro M $a $a>", "B", "</Macro>",
         "<Macro N $a", "C", "</Macro>", "Use M 1 1", "Use N 1", "after"}},
       "!<Macro> without a name | "
       "!macro 'M': parameters #1 and #2 are both '$a' | "
       "!<Macro> without its closing \">\" | "
       "!Use of macro 'M', which is not defined | "
       "!Use of macro 'N', which is not defined | after"},
      {"a block never closed takes the rest of its file, and no more",
       {{"Include 1", "after"}, {"<Macro M $a>", "X $a"}},
       "!macro 'M' is never closed: </Macro> missing | after"},
      {"a block begun inside an expansion ends with it",
       {{"<Macro M $x>", "$x N>", "</Macro>", "Use M <Macro", "after"}},
       "!macro 'N' is never closed: </Macro> missing | after"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, readThrough(c.files));
  }
}

TEST(Macros, BoundsOfDepthLineAndText) {
  // A chain of macros, each using the next: 32 expansions deep is the
  // most.
  const auto chain = [](int n) {
    Files files(1);
    for (int i = 1; i <= n; ++i) {
      files[0].push_back("<Macro M" + std::to_string(i) + " $v>");
      files[0].push_back(i < n ? "Use M" + std::to_string(i + 1) + " $v"
                               : "deep $v");
      files[0].push_back("</Macro>");
    }
    files[0].push_back("Use M1 ok");
    return files;
  };
  // Each frame stays open while the Use in it is read, so M32 needs all 32 of them.
  EXPECT_EQ("deep ok @M32:1", readThrough(chain(TavMacros::kMaxDepth)));
  // With 33 macros the Use of M33 finds 32 expansions open and is refused. The outer ones then end
  // without giving a line, so the refusal is all that shows.
  EXPECT_EQ("!macro 'M33' used inside 32 expansions",
            readThrough(chain(TavMacros::kMaxDepth + 1)));

  // A line the server could not hold once substituted (8191 characters).
  const std::string half(4094, 'h');
  // The argument has 4095 characters, so the line would be 2 + 2 * 4095 = 8192, one over the
  // limit.
  EXPECT_EQ(
      "!macro 'M': line 1 is longer than 8191 characters once "
      "substituted",
      readThrough(
          {{"<Macro M $a>", "X $a$a", "</Macro>", "Use M " + half + "h"}}));
  // With 4094 characters the line is 2 + 2 * 4094 = 8190 and fits; as the argument stands in it
  // twice, the length moves in steps of two.
  EXPECT_EQ(
      "X " + half + half + " @M:1",
      readThrough({{"<Macro M $a>", "X $a$a", "</Macro>", "Use M " + half}}));

  // An expansion, and a block, of more than 64 KiB.
  Files big = {{"<Macro M $a>"}};
  // The block is small, 20 lines of 5 bytes with their NULs. Expanded, each line takes 2 + 4000 +
  // 1 = 4003 bytes: 16 make 64048, and the 17th brings it to 68051, past 65536.
  for (int i = 0; i < 20; ++i) big[0].push_back("X $a");
  big[0].push_back("</Macro>");
  big[0].push_back("Use M " + std::string(4000, 'v'));
  EXPECT_EQ("!macro 'M' is longer than 65536 bytes once substituted",
            readThrough(big));
  Files long_block = {{"<Macro M>"}};
  // Here the block itself is too long: its 17th line is refused, the other three are dropped
  // without another message, and </Macro> still ends it, so "after" is read normally.
  for (int i = 0; i < 20; ++i) long_block[0].push_back(std::string(4000, 'b'));
  long_block[0].push_back("</Macro>");
  long_block[0].push_back("Use M");
  long_block[0].push_back("after");
  EXPECT_EQ(
      "!macro 'M' is longer than 65536 bytes | "
      "!Use of macro 'M', which is not defined | after",
      readThrough(long_block));
}

TEST(Macros, ManyMacrosAreFoundWithoutAScan) {
  TavMacros macros;
  Files files(1);
  // The names differ in their number alone, so a lookup that mixed up two of them would show in
  // the ServerName or the origin.
  for (int i = 0; i < 20000; ++i) {
    files[0].push_back("<Macro Site" + std::to_string(i) + " $n>");
    files[0].push_back("ServerName $n");
    files[0].push_back("</Macro>");
  }
  // Picks macros 0, 4999, 9998, 14997 and 19996, spread from the first to nearly the last. "SITE"
  // is in capitals to have the lookup ignore case at this size too, while the origins show the
  // name as defined.
  for (int i = 0; i < 20000; i += 4999)
    files[0].push_back("Use SITE" + std::to_string(i) + " s" +
                       std::to_string(i));
  EXPECT_EQ(
      "ServerName s0 @Site0:1 | ServerName s4999 @Site4999:1 | "
      "ServerName s9998 @Site9998:1 | ServerName s14997 @Site14997:1 | "
      "ServerName s19996 @Site19996:1",
      readThrough(files, macros));
}

}  // namespace
