#include "object_file.h"

#include <stdio.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

#include "counting_allocator.h"
#include "sandbox.h"
#include "tav_report.h"

namespace {

std::string text(const TavLCPString& s) {
  return std::string(s.getData(), s.getLen());
}

// "from|dir" as one object-file line gives them.
std::string readLine(const std::string& line) {
  TavLCPString from("stale");
  TavLCPString dir("stale");
  EXPECT_EQ(0u, tav_read_pfx2dir_line(line.c_str(), &from, &dir));
  return text(from) + "|" + text(dir);
}

TEST(ObjectFileLines, WhichLinesAreMappings) {
  const struct {
    const char* line;
    const char* expected;
  } cases[] = {
      // Quoted values, in either order, with other attributes about.
      {R"(NameTrans fn="pfx2dir" from="/a" dir="/b")", "/a|/b"},
      {R"(NameTrans fn="pfx2dir" dir="/b" name="x" from="/a")", "/a|/b"},
      {R"(NameTrans fn="pfx2dir" from="/my dir" dir="/b c")", "/my dir|/b c"},
      // Unquoted values end at a blank, a tab or the end of the line.
      {"NameTrans fn=pfx2dir from=/a dir=/b", "/a|/b"},
      {"NameTrans fn=pfx2dir from=/a dir=/b name=x", "/a|/b"},
      {"NameTrans fn=pfx2dir from=/a\tdir=/b\tname=x", "/a|/b"},
      {"NameTrans fn=pfx2dir dir=/b from=/a", "/a|/b"},
      // Values are taken byte for byte: no unescaping.
      {R"(NameTrans fn=pfx2dir from=/a%20b dir="/x\y")", "/a%20b|/x\\y"},
      // "NameTrans " exactly, at the very start of the line.
      {R"( NameTrans fn="pfx2dir" from="/a" dir="/b")", "|"},
      {"\tNameTrans fn=\"pfx2dir\" from=\"/a\" dir=\"/b\"", "|"},
      {"NameTrans\tfn=\"pfx2dir\" from=\"/a\" dir=\"/b\"", "|"},
      {R"(nametrans fn="pfx2dir" from="/a" dir="/b")", "|"},
      {R"(# NameTrans fn="pfx2dir" from="/a" dir="/b")", "|"},
      // fn must be pfx2dir, followed by a quote or a blank.
      {R"(NameTrans fn="document-root" root="/x")", "|"},
      {R"(NameTrans fn="pfx2dirs" from="/a" dir="/b")", "|"},
      {"NameTrans fn=pfx2dir\tfrom=/a dir=/b", "|"},
      {R"(NameTrans from="/a" dir="/b" fn="pfx2dir")", "|"},
      {R"(NameTrans from="/a" dir="/b")", "|"},
      // A missing key, an empty value or an open quote leaves a value empty.
      {R"(NameTrans fn="pfx2dir" from="/a")", "/a|"},
      {R"(NameTrans fn="pfx2dir" from="/a" dir="/b)", "/a|"},
      {R"(NameTrans fn="pfx2dir" from="" dir="/b")", "|/b"},
      {"NameTrans fn=pfx2dir from= dir=/b", "|/b"},
      // "dir=" is its first occurrence, even inside a longer name.
      {R"(NameTrans fn="pfx2dir" from="/a" docdir="/x" dir="/b")", "/a|/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.expected, readLine(c.line));
  }
}

// Entry names as "name/" (directory), "name*" (executable) or "name".
std::vector<std::string> entries(const std::string& out) {
  std::vector<std::string> result;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const std::string open = "<entry name=\"";
    const size_t nameEnd = line.find('"', open.size());
    std::string e = line.substr(open.size(), nameEnd - open.size());
    if (line.find("type=\"directory\"") != std::string::npos) e += "/";
    if (line.find("type=\"executable\"") != std::string::npos) e += "*";
    result.push_back(e);
  }
  return result;
}

// "v1/ v2/ ; a b/": the lines before ";" in that order (the prefix lines,
// printed as the object file is read), then the listed entries in any order.
std::string normalise(const std::string& out, const std::string& expected) {
  std::vector<std::string> got = entries(out);
  const size_t split = expected.find(';');
  size_t head = 0;
  if (split != std::string::npos) {
    std::istringstream in(expected.substr(0, split));
    std::string word;
    while (in >> word) ++head;
  }
  if (head < got.size()) std::sort(got.begin() + head, got.end());
  std::string s;
  for (size_t i = 0; i < got.size(); ++i) {
    if (i == head && split != std::string::npos) s += "; ";
    s += got[i] + " ";
  }
  if (got.size() == head && split != std::string::npos) s += "; ";
  return s;
}

std::string words(const std::string& expected) {
  std::istringstream in(expected);
  std::string word, s;
  while (in >> word) s += word + " ";
  return s;
}

// A web space www/ and mapped directories outside it.
class ObjectFileTree : public ::testing::Test {
 protected:
  void SetUp() override {
    box_.writeFile("www/index.html", "x");
    box_.writeFile("www/a/x.txt", "x");
    box_.writeFile("www/cgi-bin/real.html", "x");  // hidden by a mapping
    box_.writeFile("mapped/cgi/run.sh", "x", 0755);
    box_.writeFile("mapped/cgi/sub/deep.txt", "x");
    box_.writeFile("mapped/icons/a.png", "x");
    box_.writeFile("mapped/other/b.png", "x");
  }

  // Lists `listing` as a listing does once the path is admitted, in the
  // web space of the document root `root` and the object file at
  // `objectFile` (all relative to the tree).
  uint32_t list(const std::string& objectFile, const std::string& root,
                const std::string& listing, bool contents, std::string* out) {
    const std::string objectPath = box_.path(objectFile);
    const std::string rootPath = box_.path(root);
    const std::string listingPath = box_.path(listing);
    TavObjectFile file = {"shop", objectPath.c_str()};
    TavListingRequest request;
    request.path = listingPath.c_str();
    request.contents = contents;
    request.entries = TavEntryReader::kStat;
    StreamCapture captured(stdout);
    const uint32_t rc = tav_list_mapped(
        request, tav_object_file_web_space(rootPath.c_str(), &file));
    *out = captured.text();
    return rc;
  }

  // list() with the object file `content` ("@T@" standing for the tree).
  uint32_t run(const std::string& content, const std::string& root,
               const std::string& listing, bool contents, std::string* out) {
    box_.writeFile("obj.conf", replaceAll(content, "@T@", box_.root()));
    return list("obj.conf", root, listing, contents, out);
  }

  TempTree box_;
};

struct ListingCase {
  const char* what;
  const char* objectFile;
  const char* root;     // relative to the tree
  const char* listing;  // relative to the tree
  bool contents;
  uint32_t rc;
  const char* expected;  // see normalise()
};

const char kCgi[] =
    "NameTrans fn=\"pfx2dir\" from=\"/cgi-bin\" dir=\"@T@/mapped/cgi\"\n";

TEST_F(ObjectFileTree, Listings) {
  const ListingCase cases[] = {
      {"the document root shows a prefix directly below it", kCgi, "www", "www",
       true, 0, "cgi-bin/ ; a/ cgi-bin/ index.html"},
      {"also when listed with a trailing /", kCgi, "www", "www/", true, 0,
       "cgi-bin/ ; a/ cgi-bin/ index.html"},
      {"a path under the prefix is listed from the mapped directory", kCgi,
       "www", "www/cgi-bin", true, 0, "; run.sh* sub/"},
      {"the rest of the URL path goes on the mapped directory", kCgi, "www",
       "www/cgi-bin/sub", true, 0, "; deep.txt"},
      {"-d describes the mapped entry only", kCgi, "www", "www/cgi-bin", false,
       0, "cgi/"},
      {"-d prints no prefix lines", kCgi, "www", "www", false, 0, "www/"},
      {"-d on a file under no prefix", kCgi, "www", "www/index.html", false, 0,
       "index.html"},
      {"a root written with / keeps the URL path's / and maps", kCgi, "www/",
       "www/cgi-bin", true, 0, "; run.sh* sub/"},
      {"a prefix that is not a whole component does not take the path",
       "NameTrans fn=pfx2dir from=/cgi dir=@T@/mapped/other\n", "www",
       "www/cgi-bin", true, 0, "; real.html"},
      {"nested prefixes add lines below their own directory",
       "NameTrans fn=\"pfx2dir\" from=\"/a/b/\" dir=\"@T@/mapped/icons/\"\n"
       "NameTrans fn=\"pfx2dir\" from=\"/a/c\" dir=\"@T@/mapped/other\"\n"
       "NameTrans fn=\"pfx2dir\" from=\"/top\" dir=\"@T@/mapped/other\"\n",
       "www", "www/a", true, 0, "b/ c/ ; x.txt"},
      {"and none below another directory",
       "NameTrans fn=\"pfx2dir\" from=\"/a/b/\" dir=\"@T@/mapped/icons/\"\n",
       "www", "www", true, 0, "; a/ cgi-bin/ index.html"},
      {"a nested prefix with a / maps the rest after it",
       "NameTrans fn=\"pfx2dir\" from=\"/a/b/\" dir=\"@T@/mapped/\"\n", "www",
       "www/a/b/icons", true, 0, "; a.png"},
      {"the first mapping that takes the path wins",
       "NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/icons\n"
       "NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/other\n",
       "www", "www/pics", true, 0, "; a.png"},
      {"lines met before the winning mapping are printed, later ones not",
       "NameTrans fn=pfx2dir from=/pics/x dir=@T@/mapped/other\n"
       "NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/icons\n"
       "NameTrans fn=pfx2dir from=/pics/y dir=@T@/mapped/other\n",
       "www", "www/pics", true, 0, "x/ ; a.png"},
      {"a missing mapped directory ends the scan: later mappings unused",
       "NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/missing\n"
       "NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/icons\n",
       "www", "www/pics", true, TAV_MSG_NOT_FOUND, ""},
      {"a / prefix takes every path below the root",
       "NameTrans fn=pfx2dir from=/ dir=@T@/mapped/\n", "www", "www/icons",
       true, 0, "; a.png"},
      {"and the root listed with its /, but adds no line",
       "NameTrans fn=pfx2dir from=/ dir=@T@/mapped/\n", "www", "www/", true, 0,
       "; cgi/ icons/ other/"},
      {"but not the root listed without /",
       "NameTrans fn=pfx2dir from=/ dir=@T@/mapped/\n", "www", "www", true, 0,
       "; a/ cgi-bin/ index.html"},
      {"an unquoted dir at the end of the line is read",
       "NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/icons\n", "www",
       "www/pics", true, 0, "; a.png"},
      {"also when the file has CRLF endings and no final line feed",
       "NameTrans fn=pfx2dir from=/x dir=@T@/mapped/other\r\n"
       "NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/icons\r",
       "www", "www/pics", true, 0, "; a.png"},
      {"incomplete mappings are skipped",
       "NameTrans fn=pfx2dir from=/pics\n"
       "NameTrans fn=pfx2dir dir=@T@/mapped/other\n"
       " NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/other\n"
       "NameTrans fn=\"pfx2dir\" from=\"/pics\" dir=\"@T@/mapped/icons\"\n",
       "www", "www/pics", true, 0, "; a.png"},
      {"no mapping takes a missing listing path: nothing is listed", kCgi,
       "www", "www/none", true, TAV_MSG_NOT_FOUND, ""},
  };
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_EQ(c.rc, run(c.objectFile, c.root, c.listing, c.contents, &out));
    EXPECT_EQ(words(c.expected), normalise(out, c.expected)) << out;
  }
}

TEST_F(ObjectFileTree, LongLinesAreReadWhole) {
  // A comment whose 256th character starts "NameTrans ": read in pieces, the
  // second piece would pass for a mapping line.
  const std::string comment = "#" + std::string(254, ' ') +
                              "NameTrans fn=pfx2dir from=/pics "
                              "dir=@T@/mapped/icons\n";
  std::string out;
  EXPECT_EQ(TAV_MSG_NOT_FOUND, run(comment, "www", "www/pics", true, &out));
  EXPECT_EQ("", out);

  // A mapped directory whose path runs past 255 characters.
  const std::string deep =
      "mapped/" + std::string(200, 'd') + "/" + std::string(200, 'e');
  box_.writeFile(deep + "/far.txt", "x");
  const std::string mapping =
      "NameTrans fn=\"pfx2dir\" from=\"/far\" dir=\"@T@/" + deep + "\"\n";
  EXPECT_EQ(0u, run(mapping, "www", "www/far", true, &out));
  EXPECT_EQ("<entry name=\"far.txt\" type=\"file\"/>\n", out);
}

// An object file that cannot be read whole, for a reason of its own or
// not: its mappings are unknown, so listing the unmapped path would be
// wrong. Nothing is listed, and the record names the file and why.
TEST_F(ObjectFileTree, ObjectFileThatCannotBeRead) {
  // Reading /proc/self/mem from its start fails with EIO.
  box_.symlink("/proc/self/mem", "mem.conf");
  const struct {
    const char* objectFile;
    const char* reason;
  } cases[] = {
      {"none.conf", "(No such file or directory)"},
      {"mapped", "(Is a directory)"},
      {"mem.conf", "(Input/output error)"},
  };
  tav_set_report_channel(TavReportChannel::kStandardError);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.objectFile);
    StreamCapture err(stderr);
    std::string out;
    EXPECT_EQ(TAV_MSG_NOT_FOUND, list(c.objectFile, "www", "www", true, &out));
    EXPECT_EQ("", out);
    EXPECT_NE(std::string::npos,
              err.text().find("\"" + box_.path(c.objectFile) + "\" " +
                              c.reason + ". [0x35e1e0e4]"))
        << err.text();
  }
  tav_set_report_channel(TavReportChannel::kLog);
}

TEST(ObjectFileMemory, MappedPathThatCannotGrowListsNothing) {
  CountingAllocator allocator;
  allocator.failAfter = 0;
  TavLCPString prefix("/pics");
  // Longer than the inline buffer, so the mapped path needs a heap block.
  TavLCPString dir(("/" + std::string(300, 'd')).c_str());
  StreamCapture out(stdout);
  TavPrefixPass pass(tav_object_file_web_space("/srv/www", nullptr),
                     "/srv/www/pics/x", TavPrefixPass::stepsFor(true),
                     &allocator);
  bool stop = false;
  EXPECT_EQ(TAV_MSG_NO_MEMORY, pass.offer({&prefix, &dir, {}}, &stop));
  EXPECT_EQ("", out.text());
  EXPECT_EQ(0, allocator.live());
}

}  // namespace
