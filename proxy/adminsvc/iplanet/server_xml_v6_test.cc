/*
 * Checks the 6.x line rules at two levels: lines fed one by one to tav_vs_scan_line, and whole
 * texts read through tav_vs_scan_file from a FILE in memory. Either way the scan's state is
 * flattened into one string by describe() and compared with the string expected in a table, so a
 * stray root, object file or flag shows as a text difference. Line tests add where reading
 * stopped; file tests also ask tav_vs_qualifies. A scan must be reset before its first line:
 * scanLines does it by hand, while scanText relies on tav_vs_scan_file, which is what lets the
 * last test use one scan for two files.
 */
#include "server_xml_v6.h"

#include <stdio.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

namespace {

// The copy goes by length, not by a terminator, so a value that kept too many or too few
// characters differs from the expected text.
std::string text(const TavLCPString& s) {
  return std::string(s.getData(), s.getLen());
}

// One line for everything the scan holds, so a single comparison checks it.
std::string describe(const TavVsScan& scan) {
  // These three are printed even when empty, so an expected string must say "vs=" for a root that
  // has to be absent.
  std::string d = "obj=" + text(scan.objectFileName) +
                  " vs=" + text(scan.vsDocumentRoot) +
                  " class=" + text(scan.classDocumentRoot);
  // Printed only when the VS names its own object file; one picked up by mistake adds " own=" and
  // fails the cases that do not expect it.
  if (scan.vsObjectFile.getLen() != 0) d += " own=" + text(scan.vsObjectFile);
  // Each flag appears only when set, in this order. "in matched" is the wanted VS still open,
  // "matched" alone is the wanted VS ended, and "in" alone is another VS still open.
  if (scan.insideVs) d += " in";
  if (scan.matched) d += " matched";
  return d;
}

// Feeds the lines to the rules as one file; "stop@N" tells that the rules
// asked to stop reading at line N (counting from 1).
std::string scanLines(const char* wanted, const std::vector<std::string>& in) {
  TavVsScan scan(wanted);
  // The line rules do not reset the scan themselves, so the reset tav_vs_scan_file would do comes
  // first here.
  tav_vs_begin_file(&scan);
  std::string stop;
  for (size_t i = 0; i < in.size(); ++i) {
    bool ended;
    // A line that ends a VS by starting the next is read again.
    do {
      ended = tav_vs_scan_line(&scan, in[i].c_str());
    } while (scan.lineAgain && !ended);
    if (ended) {
      // The index counts from 0 and the expected strings from 1, so an end at in[2] reads
      // "stop@3".
      stop = " stop@" + std::to_string(i + 1);
      // Later lines must stay unread, as in a real file: a </VSCLASS> after the wanted </VS> would
      // empty the class's object file and root.
      break;
    }
  }
  return describe(scan) + stop;
}

// One row of the table: the lines are one file for a fresh scan looking for "shop", and expected
// is describe() plus " stop@N" if the wanted VS ended.
struct LineCase {
  const char* what;
  std::vector<std::string> lines;
  const char* expected;
};

// Rows with two markers on a line pin the order of the rules. With "other" open, a line holding a
// docroot of /srv/o and then </VS> fits the </VS> rule first, so /srv/o is dropped and the result
// is "obj= vs= class=". Changing the order of the rules in tav_vs_scan_line changes such rows.
TEST(ServerXmlV6Lines, RulesInOrderOfPrecedence) {
  // clang-format off
  const LineCase cases[] = {
      {"a class start line names the object file",
       {R"(<VSCLASS id="c" objectfile="obj.conf">)"},
       "obj=obj.conf vs= class="},
      {"a class start line without objectfile leaves it empty",
       {R"(<VSCLASS id="c">)", R"(  objectfile="late.conf">)"},
       "obj= vs= class="},
      {"a class start line is read for its object file only",
       {R"(<VSCLASS id="c" objectfile="o.conf" docroot="/x"><VS id="shop">)"},
       "obj=o.conf vs= class="},
      {"an objectfile value that is never closed is not taken",
       {R"(<VSCLASS id="c" objectfile="o.conf)"},
       "obj= vs= class="},
      {"a PROPERTY docroot outside any VS is the class's",
       {R"(<PROPERTY name="docroot" value="/srv/class"/>)"},
       "obj= vs= class=/srv/class"},
      {"a docroot attribute outside any VS is the class's too",
       {R"(<DOCS docroot="/srv/attr">)"},
       "obj= vs= class=/srv/attr"},
      {"a PROPERTY docroot inside a VS is the VS's",
       {R"(<VS id="shop">)", R"(<PROPERTY name="docroot" value="/srv/shop"/>)"},
       "obj= vs=/srv/shop class= in matched"},
      {"value written before name gives the first quoted text: docroot",
       {R"(<PROPERTY value="/srv/x" name="docroot"/>)"},
       "obj= vs= class=docroot"},
      {"a docroot line without a closing quote is ignored",
       {R"(<PROPERTY name="docroot" value="/srv/a"/>)",
        R"(<PROPERTY name="docroot" value="/srv/b)"},
       "obj= vs= class=/srv/a"},
      {"a VS start line with a docroot attribute: the VS and its own root",
       {R"(<VS id="shop" docroot="/srv/shop">)"},
       "obj= vs=/srv/shop class= in matched"},
      {"a PROPERTY docroot on the VS start line is the VS's too",
       {R"(<VS id="shop"><PROPERTY name="docroot" value="/srv/own"/>)"},
       "obj= vs=/srv/own class= in matched"},
      {"a docroot anywhere on the VS start line is the VS's own",
       {R"(<PROPERTY name="docroot" value="/srv/c"/><VS id="shop">)"},
       "obj= vs=/srv/c class= in matched"},
      {"the id may stand anywhere among the attributes",
       {R"(<VS connections="ls1" id="shop" docroot="/srv/late">)"},
       "obj= vs=/srv/late class= in matched"},
      {"a class start is no VS start",
       {R"(<VSCLASS id="shop">)", R"(<VSX id="shop">)"},
       "obj= vs= class="},
      {"a VS start line may name its own object file",
       {R"(<VSCLASS objectfile="c.conf">)",
        R"(<VS objectfile="own.conf" id="shop">)"},
       "obj=c.conf vs= class= own=own.conf in matched"},
      {"</VS> comes before a docroot on the same line",
       {R"(<VS id="other">)",
        R"(<PROPERTY name="docroot" value="/srv/o"/></VS>)"},
       "obj= vs= class="},
      {"the wanted VS without a docroot takes the class's at </VS>",
       {R"(<PROPERTY name="docroot" value="/srv/class"/>)",
        R"(<VS id="shop">)", R"(</VS>)", R"(</VSCLASS>)"},
       "obj= vs=/srv/class class=/srv/class matched stop@3"},
      {"the wanted VS keeps its own docroot at </VS>",
       {R"(<PROPERTY name="docroot" value="/srv/class"/>)",
        R"(<VS id="shop">)", R"(<PROPERTY name="docroot" value="/srv/own"/>)",
        R"(</VS>)"},
       "obj= vs=/srv/own class=/srv/class matched stop@4"},
      {"another VS's docroot never reaches the wanted VS",
       {R"(<VS id="other">)", R"(<PROPERTY name="docroot" value="/srv/o"/>)",
        R"(</VS>)", R"(<VS id="shop">)", R"(</VS>)"},
       "obj= vs= class= matched stop@5"},
      {"</VSCLASS> empties the object file and the class docroot",
       {R"(<VSCLASS id="a" objectfile="a.conf">)",
        R"(<PROPERTY name="docroot" value="/srv/a"/>)", R"(</VSCLASS>)",
        R"(<VSCLASS id="b" objectfile="b.conf">)", R"(<VS id="shop">)",
        R"(</VS>)"},
       "obj=b.conf vs= class= matched stop@6"},
      {"the id is compared exactly: case counts",
       {R"(<VS id="Shop">)"}, "obj= vs= class= in"},
      {"the id is compared exactly: blanks count",
       {R"(<VS id=" shop">)"}, "obj= vs= class= in"},
      {"the id is compared exactly: a longer id is another",
       {R"(<VS id="shop2">)"}, "obj= vs= class= in"},
      {"an id in single quotes names nothing",
       {R"(<VS id='shop'>)"}, "obj= vs= class= in"},
      {"a VS start with no name still opens a VS",
       {R"(<VS id=>)", R"(<PROPERTY name="docroot" value="/srv/v"/>)"},
       "obj= vs=/srv/v class= in"},
      {"</VS> of another VS closes it and reads on",
       {R"(<VS id="other">)", R"(</VS>)",
        R"(<PROPERTY name="docroot" value="/srv/c"/>)"},
       "obj= vs= class=/srv/c"},
      {"markers stand anywhere in the line",
       {R"(  <!-- x --> <VS id="shop" mime="m1"> )"},
       "obj= vs= class= in matched"},
  };
  // clang-format on
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    // One side is a std::string, so the contents are compared, not the addresses. A mismatch does
    // not end the loop, and the trace above tells which row failed.
    EXPECT_EQ(c.expected, scanLines("shop", c.lines));
  }
}

// A VS ends at its </VS>, on its own line when it closes itself, or where
// the next VS starts: nothing of the next one is ever its.
TEST(ServerXmlV6Lines, EveryVsStartEndsTheVsBefore) {
  const std::vector<std::string> selfClosing = {
      R"(<VS id="a" docroot="/t/a"/>)", R"(<VS id="b" docroot="/t/b">)",
      R"(</VS>)"};
  const std::vector<std::string> neverClosed = {
      R"(<PROPERTY name="docroot" value="/t/class"/>)", R"(<VS id="a">)",
      R"(<VS id="b" docroot="/t/b">)", R"(</VS>)"};
  // The lines are held by reference, so both vectors must be declared before this table and
  // outlive it.
  const struct {
    const char* wanted;
    const std::vector<std::string>& lines;
    const char* expected;
  } cases[] = {
      {"a", selfClosing, "obj= vs=/t/a class= matched stop@1"},
      {"b", selfClosing, "obj= vs=/t/b class= matched stop@3"},
      {"a", neverClosed, "obj= vs=/t/class class=/t/class matched stop@3"},
      {"b", neverClosed, "obj= vs=/t/b class=/t/class matched stop@4"},
      {"c", neverClosed, "obj= vs=/t/b class=/t/class"},
  };
  for (const auto& c : cases) {
    // The first lines of the two inputs differ, which is enough to tell apart rows that want the
    // same id.
    SCOPED_TRACE(std::string(c.wanted) + " in " + c.lines[0]);
    EXPECT_EQ(c.expected, scanLines(c.wanted, c.lines));
  }
}

// Reads `content` as a file through the same reader the walk uses.
uint32_t scanText(TavVsScan* scan, const std::string& content) {
  // The cast only satisfies the signature: a stream opened with "r" does not write to the buffer.
  // The size leaves out the string's terminator, so the file ends right after the last character.
  // A size of 0 may be refused, so content needs at least one byte.
  FILE* file = fmemopen(const_cast<char*>(content.data()), content.size(), "r");
  EXPECT_NE(nullptr, file);
  // ASSERT_NE cannot be used in a function that returns a value; the nonzero result makes the
  // caller's ASSERT_EQ stop the test instead.
  if (file == nullptr) return 1;
  const uint32_t rc = tav_vs_scan_file(scan, file);
  fclose(file);
  return rc;
}

// The VS has no root of its own, so it takes /srv/class at its </VS>. Reading ends there, which
// keeps obj.conf from being emptied by the </VSCLASS> below.
const char kShopClass[] =
    "<SERVER>\n"
    "<VSCLASS id=\"vsclass1\" objectfile=\"obj.conf\">\n"
    "<PROPERTY name=\"docroot\" value=\"/srv/class\"/>\n"
    "<VS id=\"shop\" connections=\"ls1\">\n"
    "</VS>\n"
    "</VSCLASS>\n"
    "</SERVER>\n";

// Content and expected are std::string, not const char*, because some rows are joined from
// longValue and padding.
struct FileCase {
  const char* what;
  std::string content;
  bool qualifies;
  std::string expected;  // describe() after the file
};

// In the padded row, the 14 characters of the VS tag stand at 251 to 264, so a reader cutting
// lines after 255 would split "id" in two and miss the server.
TEST(ServerXmlV6Files, WhichFilesDefineTheServer) {
  // 5 + 400 = 405 characters, so the value alone is longer than 255.
  const std::string longValue = "/srv/" + std::string(400, 'd');
  // Whole lines: a marker past the first 255 characters counts, and is not
  // cut in two.
  const std::string padding(250, ' ');
  // clang-format off
  const FileCase cases[] = {
      {"the wanted VS in a class with an object file", kShopClass, true,
       "obj=obj.conf vs=/srv/class class=/srv/class matched"},
      {"reading stops at the wanted </VS>: </VSCLASS> is never seen",
       "<VSCLASS objectfile=\"o.conf\">\n<VS id=\"shop\">\n"
       "<PROPERTY name=\"docroot\" value=\"/srv/shop\"/>\n</VS>\n</VSCLASS>\n",
       true, "obj=o.conf vs=/srv/shop class= matched"},
      {"a class start line without objectfile does not qualify",
       "<VSCLASS id=\"c\">\n<VS id=\"shop\">\n"
       "<PROPERTY name=\"docroot\" value=\"/srv/s\"/>\n</VS>\n</VSCLASS>\n",
       false, "obj= vs=/srv/s class= matched"},
      {"a VS's own object file qualifies it in a class that names none",
       "<VSCLASS id=\"c\">\n<VS id=\"shop\" objectfile=\"own.conf\">\n"
       "<PROPERTY name=\"docroot\" value=\"/srv/s\"/>\n</VS>\n</VSCLASS>\n",
       true, "obj= vs=/srv/s class= own=own.conf matched"},
      {"a VS outside any class does not qualify",
       "<VS id=\"shop\">\n<PROPERTY name=\"docroot\" value=\"/srv/s\"/>\n"
       "</VS>\n",
       false, "obj= vs=/srv/s class= matched"},
      {"a file ending inside an open class without the VS does not qualify",
       "<VSCLASS objectfile=\"o.conf\">\n<VS id=\"other\">\n</VS>\n", false,
       "obj=o.conf vs= class="},
      {"CRLF line endings",
       "<VSCLASS objectfile=\"o.conf\">\r\n<VS id=\"shop\">\r\n"
       "<PROPERTY name=\"docroot\" value=\"/srv/s\"/>\r\n</VS>\r\n",
       true, "obj=o.conf vs=/srv/s class= matched"},
      {"a document root longer than 255 characters is kept whole",
       "<VSCLASS objectfile=\"o.conf\">\n<VS id=\"shop\">\n"
       "<PROPERTY name=\"docroot\" value=\"" + longValue + "\"/>\n</VS>\n",
       true, "obj=o.conf vs=" + longValue + " class= matched"},
      {"a marker across the 255th character is seen",
       "<VSCLASS objectfile=\"o.conf\">\n" + padding + "<VS id=\"shop\">\n" +
           padding + "<PROPERTY name=\"docroot\" value=\"/srv/s\"/>\n" +
           padding + "</VS>\n",
       true, "obj=o.conf vs=/srv/s class= matched"},
      {"a last line without a line feed is read",
       "<VSCLASS objectfile=\"o.conf\">\n<VS id=\"shop\">\n"
       "<PROPERTY name=\"docroot\" value=\"/srv/s\"/>",
       true, "obj=o.conf vs=/srv/s class= in matched"},
  };
  // clang-format on
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    TavVsScan scan("shop");
    // 0 means the text was read, not that the server was found: the row holding only "other" gives
    // 0 too. A failure here ends the test, as the state of an unread file says nothing.
    ASSERT_EQ(0u, scanText(&scan, c.content));
    EXPECT_EQ(c.qualifies, tav_vs_qualifies(scan));
    // In the last row the text ends before any </VS>, so "in" remains, yet the server qualifies:
    // being started in a class with an object file is enough.
    EXPECT_EQ(c.expected, describe(scan));
  }
}

// The scan is shared on purpose; a new one for the second file would prove nothing.
TEST(ServerXmlV6Files, NothingOfOneFileReachesTheNext) {
  TavVsScan scan("shop");
  // The first instance has a class docroot and an object file but not the
  // server; the second defines the server in a class without a docroot.
  ASSERT_EQ(0u,
            scanText(&scan,
                     "<VSCLASS objectfile=\"first.conf\">\n"
                     "<PROPERTY name=\"docroot\" value=\"/srv/first\"/>\n"
                     "<VS id=\"other\">\n"
                     "<PROPERTY name=\"docroot\" value=\"/srv/other\"/>\n"));
  // An object file alone is not enough: first.conf is set, but "shop" never started. The text also
  // ends with "other" open, leaving a flag and two roots for the next reading to clear.
  EXPECT_FALSE(tav_vs_qualifies(scan));
  // This class has no root, so if /srv/first had survived, "shop" would take it at its </VS>.
  ASSERT_EQ(0u, scanText(&scan,
                         "<VSCLASS objectfile=\"second.conf\">\n"
                         "<VS id=\"shop\">\n</VS>\n"));
  // True without any document root: only the match and an object file count.
  EXPECT_TRUE(tav_vs_qualifies(scan));
  EXPECT_EQ("obj=second.conf vs= class= matched", describe(scan));
}

}  // namespace
