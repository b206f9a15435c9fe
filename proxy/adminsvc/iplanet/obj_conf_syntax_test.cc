/*
 * Feeds small obj.conf texts from memory through TavObjConfReader and checks what comes out. The
 * helper readAll turns the reader's stream of directives and problems into a list of text lines,
 * so a test compares a whole reading, with its order, line numbers, parameters and object, in one
 * equality. The tests cover texts that are accepted whole, texts with refused lines between good
 * ones, a default object chosen by the caller, and sizes far beyond an ordinary file. A change to
 * the wording of tav_obj_problem_text or to the format built in readAll changes the expected
 * strings too.
 */
#include "obj_conf_syntax.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Every event of reading `text` as one line each: "3 NameTrans
// fn=pfx2dir from=/cgi" with " (object 2)" when not in the default object
// and " (conditional)" inside conditions; "3 problem: <reason> <detail>".
std::vector<std::string> readAll(const std::string& text,
                                 const char* defaultObject = "default") {
  // The stream reads straight from the bytes of text, so text must outlive it. The cast only
  // satisfies the parameter type; mode "r" never writes.
  FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
  EXPECT_NE(nullptr, file);
  TavObjConfReader reader(defaultObject);
  reader.attach(file, "obj.conf");
  std::vector<std::string> events;
  for (;;) {
    // The strings behind a directive or problem last only until the next call, so each event is
    // copied into a std::string before the loop comes round.
    const TavObjConfReader::Event event = reader.next();
    if (event == TavObjConfReader::kEnd) break;
    if (event == TavObjConfReader::kProblem) {
      const TavObjProblem& p = reader.problem();
      // An empty detail leaves a blank at the end of the line, which an expected string would have
      // to show.
      events.push_back(std::to_string(p.line) + " problem: " +
                       tav_obj_problem_text(p.kind) + " " + p.detail);
      continue;
    }
    const TavObjDirective& d = reader.directive();
    std::string shown = std::to_string(d.line) + " " + d.name;
    size_t cursor = 0;
    TavObjParam param;
    size_t count = 0;
    while (d.nextParam(&cursor, &param)) {
      shown += std::string(" ") + param.name + "=" + param.value;
      ++count;
    }
    // Checks the count the reader gives against the parameters the cursor really visits.
    EXPECT_EQ(count, d.paramCount);
    if (!d.inDefaultObject)
      shown += " (object " + std::to_string(d.object) + ")";
    // conditions is a depth, but any depth gives one mark: a directive in a Client inside an
    // ElseIf has 2 and still shows a single "(conditional)".
    if (d.conditions != 0) shown += " (conditional)";
    events.push_back(shown);
  }
  // kEnd also comes when reading failed or memory ran out; only status 0 proves that the text was
  // read to its end.
  EXPECT_EQ(0u, reader.status());
  // attach leaves the stream with the caller, so it is closed here.
  fclose(file);
  return events;
}

typedef std::vector<std::string> Lines;

// The expected lists hold no problem lines, so a single refusal in one of these texts fails its
// case.
TEST(ObjConfSyntax, ReadsDirectivesAsTheServerDoes) {
  const struct {
    const char* text;
    Lines expected;
  } cases[] = {
      // Quoted or not, in any order, indented, tab-separated, CRLF.
      {"<Object name=\"default\">\n"
       "NameTrans fn=\"pfx2dir\" from=\"/cgi\" dir=\"/opt/cgi\"\n"
       "  NameTrans dir=/opt/icons from=/icons fn=pfx2dir\n"
       "\tNameTrans\tfn=pfx2dir\tfrom=/t\tdir=/tab\r\n"
       "nametrans fn = \"document-root\"   root = \"/srv/www\"\n"
       "</Object>\n",
       {"2 NameTrans fn=pfx2dir from=/cgi dir=/opt/cgi",
        "3 NameTrans dir=/opt/icons from=/icons fn=pfx2dir",
        "4 NameTrans fn=pfx2dir from=/t dir=/tab",
        "5 NameTrans fn=document-root root=/srv/www"}},
      // Lines that begin with "name=" go on with the directive; the
      // parameters may start on the line after the directive's name.
      {"<Object name=default>\n"
       "NameTrans fn=\"pfx2dir\" from=\"/cgi\"\n"
       "    dir=\"/opt/cgi\"\n"
       "name=\"cgi\"\n"
       "NameTrans\n"
       "  fn=document-root root=/srv\n"
       "</Object>\n",
       {"2 NameTrans fn=pfx2dir from=/cgi dir=/opt/cgi name=cgi",
        "5 NameTrans fn=document-root root=/srv"}},
      // Comments, blank lines; a word that begins with a directive's name
      // is that directive.
      {"# the default object\n\n<Object name=default>\n"
       "  # a comment inside\n"
       "NameTransX fn=pfx2dir from=/a dir=/b\n"
       "AuthTrans fn=match-browser browser=\"*MSIE*\"\n"
       "</Object>\n",
       {"5 NameTrans fn=pfx2dir from=/a dir=/b",
        "6 AuthTrans fn=match-browser browser=*MSIE*"}},
      // Escapes in strings; a backslash at the end of a line goes on.
      {"<Object name=default>\n"
       "NameTrans fn=pfx2dir from=\"/a\\\"b\" dir=\"/x\\\\y\\ttab\"\n"
       "NameTrans fn=pfx2dir from=\"/cost\\$5\" dir=\"/long\\\n"
       "er/dir\"\n"
       "NameTrans fn=pfx2dir from=\"/nul\\0after\" dir=\"/\\x41\\0101\\cA\"\n"
       "</Object>\n",
       {"2 NameTrans fn=pfx2dir from=/a\"b dir=/x\\y\ttab",
        "3 NameTrans fn=pfx2dir from=/cost$$5 dir=/longer/dir",
        "5 NameTrans fn=pfx2dir from=/nul dir=/AA\x01"}},
      // Objects: only the first "default" (any letter case) is the
      // default; conditions nest.
      {"<Object name=\"cgi\">\nNameTrans fn=pfx2dir from=/c dir=/d\n</Object>\n"
       "<OBJECT name=Default>\n"
       "<If $uri =~ \"^/a>b\">\n"
       "  NameTrans fn=pfx2dir from=/if dir=/i\n"
       "</If>\n"
       "<ElseIf ($path > 3)>\n<Client ip=\"10.*\">\n"
       "NameTrans fn=pfx2dir from=/client dir=/c\n"
       "</Client>\n</ElseIf>\n<Else>\nNameTrans fn=pfx2dir from=/else dir=/e\n"
       "</Else>\n"
       "NameTrans fn=document-root root=/srv\n"
       "</Object>\n"
       "<Object name=default>\nNameTrans fn=pfx2dir from=/2 dir=/2\n</Object>\n"
       "<Object ppath=\"/srv/private/*\">\nPathCheck fn=deny-existence\n"
       "</Object>\n",
       {"2 NameTrans fn=pfx2dir from=/c dir=/d (object 1)",
        "6 NameTrans fn=pfx2dir from=/if dir=/i (conditional)",
        "10 NameTrans fn=pfx2dir from=/client dir=/c (conditional)",
        "14 NameTrans fn=pfx2dir from=/else dir=/e (conditional)",
        "16 NameTrans fn=document-root root=/srv",
        "19 NameTrans fn=pfx2dir from=/2 dir=/2 (object 3)",
        "22 PathCheck fn=deny-existence (object 4)"}},
      // A multi-line expression.
      {"<Object name=default>\n<If $a eq \"x\"\n  or $b eq \"y\">\n"
       "NameTrans fn=pfx2dir from=/x dir=/y\n</If>\n</Object>\n",
       {"4 NameTrans fn=pfx2dir from=/x dir=/y (conditional)"}},
  };
  for (const auto& c : cases) {
    // All cases share one EXPECT_EQ, so the trace is what tells which text failed.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, readAll(c.text));
  }
}

// What the server refuses is reported with its line and left out; the
// rest of the file is read.
TEST(ObjConfSyntax, ReportsWhatTheServerRefusesAndReadsOn) {
  const struct {
    const char* text;
    Lines expected;
  } cases[] = {
      {"<Object name=default>\n"
       "NameTrans fn=pfx2dir from=\"/open dir=/x\n"
       "NameTrans fn=pfx2dir from=/ok dir=/ok\n"
       "Foo fn=bar\n"
       "NameTrans fn=pfx2dir from=/a dir=/b # trailing comment\n"
       "  name=\"goes with the broken one\"\n"
       "NameTrans from=/nofn dir=/x\n"
       "NameTrans fn=a fn=b\n"
       "NameTrans fn=pfx2dir from='/single' dir=/x\n"
       "NameTrans fn=pfx2dir from=\"/bad\\q\" dir=/x\n"
       "NameTrans fn=pfx2dir from=/a=b dir=/x\n"
       "PathCheck fn=x NameTrans fn=y\n"
       "NameTrans fn=pfx2dir from=/last dir=/last\n"
       "</Object>\n",
       {"2 problem: quote left open \"",
        "3 NameTrans fn=pfx2dir from=/ok dir=/ok",
        "4 problem: unknown directive Foo",
        "5 problem: malformed parameter # trailing comment",
        "7 problem: needs exactly one fn parameter NameTrans",
        "8 problem: needs exactly one fn parameter NameTrans",
        "9 problem: malformed parameter '/single'",
        "10 problem: unknown backslash escape \\q",
        "11 problem: malformed parameter =",
        "12 problem: malformed parameter fn",
        "13 NameTrans fn=pfx2dir from=/last dir=/last"}},
      // Outside objects, misplaced and unknown tags, unclosed containers.
      {"NameTrans fn=pfx2dir from=/out dir=/x\n"
       "<If $a>\n"
       "<Object>\n"
       "</Object>\n"
       "<Object name=default>\n"
       "<Object name=inner>\n"
       "<Else>\n"
       "<Foo>\n"
       "< Client>\n"
       "</Client>\n"
       "<If $x>\n<Client a=b>\n<Client c=d>\n"
       "NameTrans fn=pfx2dir from=/in dir=/in\n"
       "</Object>\n"
       "NameTrans fn=pfx2dir from=/after dir=/x\n"
       "<Object name=last>\n<If 1>\n",
       {"1 problem: outside any <Object> NameTrans",
        "2 problem: outside any <Object> If",
        "3 problem: tag not allowed here Object",
        "6 problem: tag not allowed here Object",
        "7 problem: tag not allowed here Else",
        "8 problem: tag not allowed here Foo",
        "9 problem: tag not allowed here <",
        "10 problem: closing tag without its opening tag Client",
        "13 problem: tag not allowed here Client",
        "14 NameTrans fn=pfx2dir from=/in dir=/in (conditional)",
        "12 problem: container not closed Client",
        "16 problem: outside any <Object> NameTrans",
        "18 problem: container not closed If",
        "17 problem: container not closed Object"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.expected, readAll(c.text));
  }
}

TEST(ObjConfSyntax, TheDefaultObjectIsNamedByTheCaller) {
  const std::string text =
      "<Object name=default>\nNameTrans fn=a\n</Object>\n"
      "<Object name=root>\nNameTrans fn=b\n</Object>\n";
  // "ROOT" matches root without regard to letter case, and the object called default then counts
  // as an ordinary one. A lone fn is enough here, since the reader does not check what each
  // function needs.
  EXPECT_EQ((Lines{"2 NameTrans fn=a (object 1)", "5 NameTrans fn=b"}),
            readAll(text, "ROOT"));
}

// One line of a megabyte and a hundred thousand directives: read one at a
// time, whatever their number.
TEST(ObjConfSyntax, ReadsLongLinesAndManyDirectives) {
  std::string text =
      "<Object name=default>\nNameTrans fn=pfx2dir from=/big dir=\"";
  text += std::string(1 << 20, 'd');
  text += "\"\n";
  for (int i = 0; i < 100000; ++i)
    text += "NameTrans fn=pfx2dir from=/p" + std::to_string(i) + " dir=/d\n";
  text += "</Object>\n";
  const Lines events = readAll(text);
  // An assertion that stops the test, because the next lines index into events. The count is the
  // long directive plus 100000 short ones.
  ASSERT_EQ(100001u, events.size());
  // 37 is the length of "2 NameTrans fn=pfx2dir from=/big dir=", the text shown before the value.
  EXPECT_EQ((1u << 20) + 37, events[0].size());
  EXPECT_EQ("100002 NameTrans fn=pfx2dir from=/p99999 dir=/d", events.back());
}

}  // namespace
