/*
 * Checks how the NameTrans lines of an object file decide what a listing shows, which lines a walk
 * of the file hands on, and what is told of lines it cannot use. The listing tests build a real
 * directory tree, write an object file into it, capture standard output and reduce its entry lines
 * to short words that a table can hold. The walk tests skip the listing: a callback turns each
 * mapping line into one line of text, compared as a whole together with the return code. The last
 * test offers a mapping by hand to a prefix pass whose allocator fails. Report channel and message
 * routing are set through free functions, so tests that depend on them set them first.
 */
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
#include "tav_variables.h"

namespace {

using namespace std::string_literals;

// The default object around `lines`, unless they bring objects of their
// own.
std::string inDefault(const std::string& lines) {
  // One object tag anywhere turns the wrapping off, so a case can also place lines outside the
  // default object. Wrapped lines must end with a line feed, because the end tag is appended
  // directly after them.
  if (lines.find("<Object") != std::string::npos) return lines;
  return "<Object name=\"default\">\n" + lines + "</Object>\n";
}

// Entry names as "name/" (directory), "name*" (executable) or "name".
std::vector<std::string> entries(const std::string& out) {
  // Works line by line and assumes that each line starts with the opening text. A line shorter
  // than that opening makes substr throw rather than yield an entry.
  std::vector<std::string> result;
  std::istringstream in(out);
  std::string line;
  while (std::getline(in, line)) {
    const std::string open = "<entry name=\"";
    // The opening is 13 characters long, so in <entry name="far.txt" type="file"/> the closing
    // quote is found at 20 and the name is the 7 characters from 13.
    const size_t nameEnd = line.find('"', open.size());
    std::string e = line.substr(open.size(), nameEnd - open.size());
    // Only directories and executables get a mark; an entry of another type, such as "file", keeps
    // its bare name.
    if (line.find("type=\"directory\"") != std::string::npos) e += "/";
    if (line.find("type=\"executable\"") != std::string::npos) e += "*";
    result.push_back(e);
  }
  return result;
}

// "v1/ v2/ ; a b/": the lines before ";" in that order (the prefix lines,
// printed as the object file is read), then the listed entries in any order.
std::string normalise(const std::string& out, const std::string& expected) {
  // Brings real output into the same form as words() gives the expected text, so that the two can
  // be compared as strings. The expected text is used only to learn how many leading lines have a
  // fixed order.
  std::vector<std::string> got = entries(out);
  const size_t split = expected.find(';');
  // Number of words before the ";". For "cgi-bin/ ; a/ cgi-bin/ index.html" it is 1: the first
  // line printed keeps its place and the remaining three are sorted. Without a ";" it stays 0 and
  // everything is sorted.
  size_t head = 0;
  if (split != std::string::npos) {
    std::istringstream in(expected.substr(0, split));
    std::string word;
    while (in >> word) ++head;
  }
  // A directory is read in no fixed order, so these entries are sorted. The test also keeps
  // begin() + head inside the vector when fewer lines came than expected.
  if (head < got.size()) std::sort(got.begin() + head, got.end());
  std::string s;
  for (size_t i = 0; i < got.size(); ++i) {
    // The separator goes in front of the first listed entry; with head 0 that is the very start of
    // the text.
    if (i == head && split != std::string::npos) s += "; ";
    s += got[i] + " ";
  }
  // With exactly head entries the loop ends before it reaches the separator's place, so it is
  // added here. With fewer than head none is added, and the comparison fails as it should.
  if (got.size() == head && split != std::string::npos) s += "; ";
  return s;
}

// Reduces runs of blanks to one and leaves a blank after the last word, just as normalise() does.
// It does not sort, so the words after ";" must already stand in byte order in the table.
std::string words(const std::string& expected) {
  std::istringstream in(expected);
  std::string word, s;
  while (in >> word) s += word + " ";
  return s;
}

// A web space www/ and mapped directories outside it.
class ObjectFileTree : public ::testing::Test {
 protected:
  // googletest calls this before each TEST_F on a new fixture object, so no test sees the files of
  // another. The names differ between www/ and mapped/, so a listing shows which directory it came
  // from.
  void SetUp() override {
    box_.writeFile("www/index.html", "x");
    box_.writeFile("www/a/x.txt", "x");
    box_.writeFile("www/cgi-bin/real.html", "x");  // hidden by a mapping
    // The execute bits are what make this entry come out as "run.sh*".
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
    // The paths are kept in named strings because the object file and the request are given only
    // their c_str() pointers, which must stay valid until the listing has returned.
    const std::string objectPath = box_.path(objectFile);
    const std::string rootPath = box_.path(root);
    const std::string listingPath = box_.path(listing);
    // Only the first two members are given here. With no config directory named, a relative dir is
    // resolved against the directory of the object file, which for obj.conf is the root of the
    // tree.
    TavObjectFile file = {"shop", objectPath.c_str()};
    TavListingRequest request;
    request.path = listingPath.c_str();
    request.contents = contents;
    request.entries = TavEntryReader::kStat;
    // Capturing starts just before the call, so that the text holds the output of this listing
    // alone.
    StreamCapture captured(stdout);
    const uint32_t rc = tav_list_mapped(
        request, tav_object_file_web_space(rootPath.c_str(), &file));
    *out = captured.text();
    return rc;
  }

  // list() with the object file `content` in its default object ("@T@"
  // standing for the tree).
  uint32_t run(const std::string& content, const std::string& root,
               const std::string& listing, bool contents, std::string* out) {
    // The object is put around the lines first and the tree's path filled in afterwards. The file
    // lies at the root of the tree, outside www/ and mapped/, so it never shows up in a listing of
    // those.
    box_.writeFile("obj.conf",
                   replaceAll(inDefault(content), "@T@", box_.root()));
    return list("obj.conf", root, listing, contents, out);
  }

  // One tree serves a whole test: the rows of Listings share it, and run() replaces obj.conf for
  // each of them.
  TempTree box_;
};

// One row of the listing table: the input for run(), then the return code and output it must give.
struct ListingCase {
  // Shown with a failure through SCOPED_TRACE; some of these texts continue the sentence of the
  // row above, so keep such rows together.
  const char* what;
  // The content of the object file, not its path as in list(); it may be bare lines, which
  // inDefault() wraps.
  const char* objectFile;
  const char* root;     // relative to the tree
  const char* listing;  // relative to the tree
  // False asks for the entry itself, as -d does, and then no prefix lines are expected.
  bool contents;
  uint32_t rc;
  // Entries after ";" are written in byte order. An empty string means that nothing may be
  // printed, which the failing rows use.
  const char* expected;  // see normalise()
};

// Maps a URL path that also exists on disk as www/cgi-bin. Listing it must give run.sh and sub/
// from the mapped directory; real.html in the result would mean the mapping was not used.
const char kCgi[] =
    "NameTrans fn=\"pfx2dir\" from=\"/cgi-bin\" dir=\"@T@/mapped/cgi\"\n";

// The URL path is what remains of the listing path after the root: www/cgi-bin/sub under www gives
// /cgi-bin/sub. The prefix /cgi-bin takes it, the rest /sub goes on mapped/cgi, and so deep.txt is
// listed.
TEST_F(ObjectFileTree, Listings) {
  // Where a prefix line and a real directory share a name, the name is expected twice: once before
  // ";" from the object file and once after it from the disk.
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
      {"a prefix that ends with / maps that URL path only",
       "NameTrans fn=\"pfx2dir\" from=\"/a/b/\" dir=\"@T@/mapped/\"\n", "www",
       "www/a/b/", true, 0, "; cgi/ icons/ other/"},
      {"not one below it",
       "NameTrans fn=\"pfx2dir\" from=\"/a/b/\" dir=\"@T@/mapped/\"\n", "www",
       "www/a/b/icons", true, TAV_MSG_NOT_FOUND, ""},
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
      {"a / prefix maps the URL path / only",
       "NameTrans fn=pfx2dir from=/ dir=@T@/mapped/\n", "www", "www/", true, 0,
       "; cgi/ icons/ other/"},
      {"not one below it", "NameTrans fn=pfx2dir from=/ dir=@T@/mapped/\n",
       "www", "www/icons", true, TAV_MSG_NOT_FOUND, ""},
      {"nor the root listed without /",
       "NameTrans fn=pfx2dir from=/ dir=@T@/mapped/\n", "www", "www", true, 0,
       "; a/ cgi-bin/ index.html"},
      {"an unquoted dir at the end of the line is read",
       "NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/icons\n", "www",
       "www/pics", true, 0, "; a.png"},
      {"also when the file has CRLF endings and no final line feed",
       "<Object name=\"default\">\r\n"
       "NameTrans fn=pfx2dir from=/x dir=@T@/mapped/other\r\n"
       "NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/icons\r\n</Object>\r",
       "www", "www/pics", true, 0, "; a.png"},
      {"incomplete mappings are skipped; an indented one is read",
       "NameTrans fn=pfx2dir from=/pics\n"
       "NameTrans fn=pfx2dir dir=@T@/mapped/other\n"
       " NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/other\n"
       "NameTrans fn=\"pfx2dir\" from=\"/pics\" dir=\"@T@/mapped/icons\"\n",
       "www", "www/pics", true, 0, "; b.png"},
      {"parameters in any order, over lines, split by tabs",
       "NameTrans\tdir=\"@T@/mapped/icons\"\n  name=\"x\"\tfrom=/pics\n"
       "   fn=\"pfx2dir\"\n",
       "www", "www/pics", true, 0, "; a.png"},
      {"a line the server refuses is skipped, the rest read",
       "NameTrans fn=pfx2dir from=\"/pics dir=@T@/mapped/other\n"
       "Init fn=load-types\n"
       "NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/icons\n",
       "www", "www/pics", true, 0, "; a.png"},
      {"the document-root line ends the walk: no line after it maps",
       "NameTrans fn=pfx2dir from=/a dir=@T@/mapped/icons\n"
       "NameTrans fn=document-root root=@T@/www\n"
       "NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/icons\n"
       "NameTrans fn=pfx2dir from=/cgi-bin dir=@T@/mapped/cgi\n",
       "www", "www", true, 0, "a/ ; a/ cgi-bin/ index.html"},
      {"and the path is listed from the root",
       "NameTrans fn=document-root root=@T@/www\n"
       "NameTrans fn=pfx2dir from=/cgi-bin dir=@T@/mapped/cgi\n",
       "www", "www/cgi-bin", true, 0, "; real.html"},
      {"a conditional document-root line does not end it",
       "<Client ip=\"10.*\">\nNameTrans fn=document-root root=/srv/x\n"
       "</Client>\nNameTrans fn=pfx2dir from=/cgi-bin dir=@T@/mapped/cgi\n",
       "www", "www/cgi-bin", true, 0, "; run.sh* sub/"},
      {"a conditional pfx2dir maps like any other",
       "<If $uri =~ \"^/cgi\">\n"
       "NameTrans fn=pfx2dir from=/cgi-bin dir=@T@/mapped/cgi\n</If>\n",
       "www", "www", true, 0, "cgi-bin/ ; a/ cgi-bin/ index.html"},
      {"only the default object's lines map",
       "<Object name=\"cgi\">\n"
       "NameTrans fn=pfx2dir from=/cgi-bin dir=@T@/mapped/cgi\n</Object>\n"
       "<Object ppath=\"*\">\n"
       "NameTrans fn=pfx2dir from=/pics dir=@T@/mapped/icons\n</Object>\n"
       "<Object name=\"DEFAULT\">\n"
       "NameTrans fn=pfx2dir from=/a dir=@T@/mapped/other\n</Object>\n"
       "NameTrans fn=pfx2dir from=/x dir=@T@/mapped/other\n",
       "www", "www", true, 0, "a/ ; a/ cgi-bin/ index.html"},
      {"a relative dir is taken from the config directory",
       "NameTrans fn=pfx2dir from=/pics dir=mapped/icons\n", "www", "www/pics",
       true, 0, "; a.png"},
      {"no mapping takes a missing listing path: nothing is listed", kCgi,
       "www", "www/none", true, TAV_MSG_NOT_FOUND, ""},
  };
  // A row changes nothing but obj.conf, which the next one overwrites, so no row depends on the
  // result of an earlier one.
  for (const ListingCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out;
    EXPECT_EQ(c.rc, run(c.objectFile, c.root, c.listing, c.contents, &out));
    // Both sides are reduced to the same form; the raw output is added to the failure text because
    // normalise() drops part of it.
    EXPECT_EQ(words(c.expected), normalise(out, c.expected)) << out;
  }
}

TEST_F(ObjectFileTree, LongLinesAreReadWhole) {
  // A comment whose 256th character starts "NameTrans ": read in pieces, the
  // second piece would pass for a mapping line.
  const std::string comment = "#" + std::string(254, ' ') +
                              "NameTrans fn=pfx2dir from=/pics "
                              "dir=@T@/mapped/icons\n";
  // The "#" and 254 blanks make 255 characters, which is what a 256-byte buffer holds beside its
  // NUL; a second read would therefore begin exactly at "NameTrans".
  std::string out;
  // www/pics does not exist on disk, so without a mapping the path is not found. Had the tail of
  // the comment been taken as a mapping, a.png would be listed and the code would be 0.
  EXPECT_EQ(TAV_MSG_NOT_FOUND, run(comment, "www", "www/pics", true, &out));
  EXPECT_EQ("", out);

  // A mapped directory whose path runs past 255 characters.
  const std::string deep =
      "mapped/" + std::string(200, 'd') + "/" + std::string(200, 'e');
  // The relative path alone has 7 + 200 + 1 + 200 = 408 characters, while each component stays
  // below the usual limit of 255 for one file name.
  box_.writeFile(deep + "/far.txt", "x");
  const std::string mapping =
      "NameTrans fn=\"pfx2dir\" from=\"/far\" dir=\"@T@/" + deep + "\"\n";
  EXPECT_EQ(0u, run(mapping, "www", "www/far", true, &out));
  // The raw line is compared here, without entries(), so this also fixes the exact form of an
  // entry and shows that no prefix line was printed.
  EXPECT_EQ("<entry name=\"far.txt\" type=\"file\"/>\n", out);
}

// An object file that cannot be read whole, for a reason of its own or
// not: its mappings are unknown, so listing the unmapped path would be
// wrong. Nothing is listed, and the record names the file and why.
TEST_F(ObjectFileTree, ObjectFileThatCannotBeRead) {
  // Reading /proc/self/mem from its start fails with EIO.
  box_.symlink("/proc/self/mem", "mem.conf");
  // On Linux these fail at different points: the missing file cannot be opened, while a directory
  // and /proc/self/mem can be opened for reading and fail only when read. The reasons are the
  // system's English error texts.
  const struct {
    const char* objectFile;
    const char* reason;
  } cases[] = {
      {"none.conf", "(No such file or directory)"},
      {"mapped", "(Is a directory)"},
      {"mem.conf", "(Input/output error)"},
  };
  // Sends the records to standard error, where StreamCapture can read them. The setting outlasts
  // the test and is changed back at its end, so the loop uses EXPECT: a failing ASSERT would
  // return before that.
  tav_set_report_channel(TavReportChannel::kStandardError);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.objectFile);
    // A new capture for each case, so that a record of an earlier case cannot satisfy the search.
    StreamCapture err(stderr);
    std::string out;
    // www exists and could be listed, so the error code and empty output show that the unreadable
    // object file alone stopped the listing.
    EXPECT_EQ(TAV_MSG_NOT_FOUND, list(c.objectFile, "www", "www", true, &out));
    EXPECT_EQ("", out);
    EXPECT_NE(std::string::npos,
              err.text().find("\"" + box_.path(c.objectFile) + "\" " +
                              c.reason + ". [0x35e1e0e4]"))
        << err.text();
  }
  tav_set_report_channel(TavReportChannel::kLog);
}

// Each pfx2dir and document-root line as the walk hands it on: "LINE fn
// prefix -> directory" and its marks: "*" ends the walk, "-" unreachable
// (after line N), "~" conditional, "!" outside the default object.
std::string walked(const TavObjectFile& file, unsigned records, uint32_t* rc) {
  // Returns the text gathered even when the walk fails, so callers check *rc as well. The lambda
  // captures nothing, as it is passed with a context pointer, and reaches the string through that
  // pointer.
  std::string shown;
  *rc = tav_walk_object_file(
      file,
      {[](void* context, const TavNameTransMapping& line, bool*) {
         std::string& s = *static_cast<std::string*>(context);
         // A document-root line has an empty prefix, which is why expected texts have two blanks
         // in "root  -> ".
         s += std::to_string(line.origin.line) +
              (line.fn == TavNameTransFn::kPfx2dir ? " pfx2dir " : " root ") +
              line.prefix->getData() + " -> " + line.directory->getData();
         if (line.endsWalk) s += " *";
         if (!line.reachable && line.inDefaultObject)
           s += " -" + std::to_string(line.endedAt);
         if (line.conditional) s += " ~";
         if (!line.inDefaultObject) s += " !";
         s += "\n";
         // Returning 0 and leaving the bool alone lets the walk go on, so lines after the ending
         // one are shown too.
         return 0u;
       },
       &shown},
      records);
  return shown;
}

// An object file written the way the server's 6.1 sample writes it, its
// parameters expanded from the virtual server's variables.
TEST(ObjectFileWalk, TheNameTransStageAsTheServerRunsIt) {
  TempTree tree;
  const std::string path =
      tree.file("config/obj.conf",
                "# Sample-like obj.conf of a virtual server class\n"
                "<Object name=\"default\">\n"
                "AuthTrans fn=\"match-browser\" browser=\"*MSIE*\" "
                "ssl-unclean-shutdown=\"true\"\n"
                "NameTrans fn=\"pfx2dir\" from=\"/mc-icons\" "
                "dir=\"$iconsdir\" name=\"es-internal\"\n"
                "  NameTrans fn=pfx2dir from=/cgi-bin\n"
                "      dir=\"$cgidir\" name=\"cgi\"\n"
                "NameTrans fn=\"pfx2dir\" from=\"/$id-files\" dir=\"files\"\n"
                "<Client ip=\"10.*\">\n"
                "NameTrans fn=\"document-root\" root=\"/srv/intranet\"\n"
                "</Client>\n"
                "NameTrans fn=\"document-root\" root=\"$docroot/./\"\n"
                "NameTrans fn=\"pfx2dir\" from=\"/unreached\" dir=\"/x\"\n"
                "NameTrans fn=\"document-root\" root=\"/other\"\n"
                "PathCheck fn=\"unix-uri-clean\"\n"
                "</Object>\n"
                "<Object name=\"cgi\">\n"
                "NameTrans fn=pfx2dir from=/not-default dir=../x\n"
                "ObjectType fn=\"force-type\" type=\"magnus-internal/cgi\"\n"
                "</Object>\n");
  const std::string config = tree.path("config");
  // The three scopes are chained from server to class to virtual server, each holding the address
  // of its parent, so a parent must be declared first and outlive its children.
  TavVariableScope server;
  ASSERT_EQ(0u, server.define("iconsdir", "/opt/ws/icons"));
  ASSERT_EQ(0u, server.define("base", "/export"));
  TavVariableScope vsClass(&server);
  // id is defined only in the inner scope, yet $docroot gives /export/shop: values are expanded
  // when they are used, starting from the innermost scope, and not when they are defined.
  ASSERT_EQ(0u, vsClass.define("docroot", "$base/$id"));
  ASSERT_EQ(0u, vsClass.define("cgidir", "$base/cgi/$id"));
  TavVariableScope virtualServer(&vsClass);
  ASSERT_EQ(0u, virtualServer.define("id", "shop"));
  TavObjectFile file = {"shop", path.c_str()};
  file.configDir = config.c_str();
  file.variables = &virtualServer;

  // Starts as 1 so that the 0 checked below must come from the walk.
  uint32_t rc = 1;
  EXPECT_EQ(
      "4 pfx2dir /mc-icons -> /opt/ws/icons\n"
      "5 pfx2dir /cgi-bin -> /export/cgi/shop\n"
      "7 pfx2dir /shop-files -> " +
          config +
          "/files\n"
          "9 root  -> /srv/intranet ~\n"
          "11 root  -> /export/shop *\n"
          "12 pfx2dir /unreached -> /x -11\n"
          "13 root  -> /other -11\n"
          "17 pfx2dir /not-default -> " +
          config + "/../x !\n",
      walked(file, kTavQuiet, &rc));
  EXPECT_EQ(0u, rc);

  TavLCPString root;
  long line = 0;
  EXPECT_EQ(0u, tav_object_file_root(file, kTavQuiet, &root, &line));
  EXPECT_EQ("/export/shop", std::string(root.getData()));
  EXPECT_EQ(11, line);

  // Read without the virtual server: the parameters as written.
  file.variables = nullptr;
  // With no config directory set, the object file's own directory is used. Unexpanded, "$docroot"
  // does not begin with "/", so it counts as a relative path and is put below that directory.
  file.configDir = nullptr;
  EXPECT_EQ(0u, tav_object_file_root(file, kTavQuiet, &root, &line));
  EXPECT_EQ(config + "/$docroot", std::string(root.getData()));

  // A file without a document-root line gives none.
  const std::string bare =
      tree.file("bare.conf",
                "<Object name=default>\nNameTrans fn=pfx2dir from=/a "
                "dir=/b\n</Object>\n");
  file.path = bare.c_str();
  // root and line still hold the values of the previous call, so the empty string and 0 show that
  // the call resets both.
  EXPECT_EQ(0u, tav_object_file_root(file, kTavQuiet, &root, &line));
  EXPECT_EQ("", std::string(root.getData()));
  EXPECT_EQ(0, line);
}

// What a reading tells of the lines it cannot take as the server would:
// each with the file, the line and why, ten per reading at most; a quiet
// reading tells nothing of them.
TEST(ObjectFileWalk, LinesTheServerRefusesAreTold) {
  TempTree tree;
  uint32_t status = 0;
  // Both severities are routed to run.log, which the test reads back to see what was told.
  kz_svc_routing(("FATAL:FILE:" + tree.path("run.log")).c_str(), &status);
  kz_svc_routing("WARNING:GOESTO:FATAL", &status);
  tav_take_platform_reports();
  std::string junk;
  for (int i = 0; i < 12; ++i) junk += "Junk fn=x\n";
  const std::string path =
      tree.file("obj.conf",
                "Init fn=\"load-types\" mime-types=\"mime.types\"\n"
                "<Object name=\"default\">\n"
                "NameTrans fn=pfx2dir from=\"/a dir=/b\n"
                "NameTrans fn=pfx2dir from=/c dir=$nosuch/c\n"
                "NameTrans fn=pfx2dir from=/d\n"
                "NameTrans fn=document-root root=\"$loop\"\n"
                "NameTrans fn=pfx2dir from=/n dir=/x\0y\n"s +
                    junk + "</Object>\n");
  TavVariableScope variables;
  // A variable whose value is itself: expanding it must end with a warning instead of going round
  // forever.
  ASSERT_EQ(0u, variables.define("loop", "$loop"));
  TavObjectFile file = {"shop", path.c_str()};
  file.variables = &variables;

  uint32_t rc = 1;
  walked(file, kTavQuiet, &rc);
  EXPECT_EQ(0u, rc);
  // This check has to come before the second walk, which writes its warnings to the same log.
  EXPECT_EQ("", tree.readFile("run.log"));

  EXPECT_EQ("4 pfx2dir /c -> " + tree.root() + "/$nosuch/c\n6 root  -> " +
                tree.root() + "/$loop *\n",
            walked(file, kTavEveryLine, &rc));
  EXPECT_EQ(0u, rc);
  const std::vector<std::string> log = lines(tree.readFile("run.log"));
  // Starts at the message text, so the expected strings are searched for inside a record and do
  // not depend on what precedes them.
  const std::string at = " tav_config: \"" + path + "\", line ";
  const std::string expected[] = {
      at + "1, is ignored: unknown directive \"Init\" (the server would not "
           "start with this file).",
      at + "3, is ignored: quote left open (the server would not start "
           "with this file).",
      at + "4: dir=\"$nosuch/c\" is taken as written: undefined variable "
           "\"nosuch\".",
      at + "5, is ignored: pfx2dir needs from and dir (the server fails "
           "every request that reaches it).",
      at + "6: root=\"$loop\" is taken as written: variable refers to "
           "itself \"loop\".",
      at + "7, is ignored: it holds a NUL byte.",
  };
  // (The reader looks at the line after a directive for more of its
  // parameters, so a line it skips may be told before that directive.)
  const std::string told = tree.readFile("run.log");
  // Each text is searched for in the whole log, so the order of the records does not matter here.
  for (const std::string& e : expected)
    EXPECT_NE(std::string::npos, told.find(e)) << e;
  // Ten refused lines in all, the last saying so; the NUL line counts on
  // its own.
  EXPECT_EQ(6u + 7u, log.size()) << tree.readFile("run.log");
  EXPECT_NE(std::string::npos,
            log.back().find("line 14, is ignored: unknown directive \"Junk\" "
                            "(the server would not start with this file) "
                            "(further such lines of the file are ignored "
                            "without a warning)."))
      << log.back();
}

TEST(ObjectFileMemory, MappedPathThatCannotGrowListsNothing) {
  CountingAllocator allocator;
  // No allocation through this allocator may succeed, so the first heap block that the pass asks
  // for fails.
  allocator.failAfter = 0;
  // The prefix and the directory are built without the failing allocator, so only the work of the
  // pass itself can run out of memory.
  TavLCPString prefix("/pics");
  // Longer than the inline buffer, so the mapped path needs a heap block.
  TavLCPString dir(("/" + std::string(300, 'd')).c_str());
  StreamCapture out(stdout);
  // The web space has no object file; the mapping is offered by hand below. /srv/www/pics/x gives
  // the URL path /pics/x, so the mapped path would be the 301 characters of dir plus "/x", 303 in
  // all.
  TavPrefixPass pass(tav_object_file_web_space("/srv/www", nullptr),
                     "/srv/www/pics/x", TavPrefixPass::stepsFor(true),
                     &allocator);
  bool stop = false;
  // The failure has to come back as the return code; going on with a path cut short could list the
  // wrong directory.
  EXPECT_EQ(TAV_MSG_NO_MEMORY, pass.offer({&prefix, &dir, {}}, &stop));
  EXPECT_EQ("", out.text());
  // Checked while the pass still exists, so a block it kept after the failure would be counted.
  EXPECT_EQ(0, allocator.live());
}

}  // namespace
