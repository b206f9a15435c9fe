/*
 * Checks how URL prefixes are matched against a request path and how a web space is listed, with
 * the mappings supplied from memory. ListSource hands its pairs to a visitor through the
 * TavMappingSource callback and counts walks and offered mappings, so a test sees how far a walk
 * went as well as what it gave. The table test drives a TavPrefixPass directly through pass(),
 * while the fixture tests call tav_list_web_space on a temporary tree and compare the return code
 * and the captured standard output.
 */
#include "tav_web_space.h"

#include <stdio.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

#include "sandbox.h"

namespace {

// Mappings held in memory, in the order given; counts what a walk offers,
// and can fail as a file that cannot be read would.
class ListSource {
 public:
  ListSource(std::initializer_list<std::pair<const char*, const char*>> list,
             uint32_t failure = 0)
      : failure_(failure) {
    for (const auto& m : list) {
      prefixes_.emplace_back(new TavLCPString(m.first));
      directories_.emplace_back(new TavLCPString(m.second));
    }
  }

  // The source carries a bare pointer to this object, so the ListSource must outlive each walk
  // made through it.
  TavMappingSource source() { return {walk, this}; }
  int walks = 0;
  int offered = 0;

 private:
  static uint32_t walk(void* state, const TavMappingVisitor& visitor) {
    ListSource& self = *static_cast<ListSource*>(state);
    // Counted ahead of the failure check, so a walk that fails still shows up as one.
    ++self.walks;
    if (self.failure_ != 0) return self.failure_;
    bool stop = false;
    for (size_t i = 0; i < self.prefixes_.size() && !stop; ++i) {
      // Counted before the visitor runs, so the mapping that sets stop is included: a stop at the
      // second of three leaves 2.
      ++self.offered;
      TavPrefixMapping mapping = {self.prefixes_[i].get(),
                                  self.directories_[i].get(),
                                  {"list", static_cast<unsigned>(i + 1)}};
      // A nonzero code ends the walk and becomes its result; stop ends it too, but with 0.
      const uint32_t rc = visitor.visit(visitor.context, mapping, &stop);
      if (rc != 0) return rc;
    }
    return 0;
  }

  uint32_t failure_;
  std::vector<std::unique_ptr<TavLCPString>> prefixes_;
  std::vector<std::unique_ptr<TavLCPString>> directories_;
};

// The prefix lines a pass prints, the path it maps to ("-" for none) and how
// many mappings the walk offered, in one line.
std::string pass(ListSource& list, const char* url, TavPrefixMatch match,
                 bool contents) {
  TavPrefixPass pass(url, match, TavPrefixPass::stepsFor(contents));
  StreamCapture out(stdout);
  EXPECT_EQ(0u, list.source().walk(list.source().state, pass.visitor()));
  std::string result;
  for (const std::string& line : lines(out.text())) {
    // Keeps the text between the first two double quotes. A line without quotes is kept whole,
    // because npos + 1 wraps to 0.
    const size_t open = line.find('"') + 1;
    result += line.substr(open, line.find('"', open) - open) + "/ ";
  }
  result += pass.chosen() ? pass.mappedPath().getData() : "-";
  return result + " #" + std::to_string(list.offered);
}

TEST(PrefixPass, LinesAndChoiceUnderEitherRule) {
  const TavPrefixMatch kLongest = TavPrefixMatch::kLongest;
  const TavPrefixMatch kFirst = TavPrefixMatch::kFirst;
  struct Case {
    const char* what;
    ListSource list;
    const char* url;
    TavPrefixMatch match;
    bool contents;
    const char* expected;
    // clang-format off
  } cases[] = {
      {"lines below the URL directory, in the source's order",
       {{"/b", "/B"}, {"/a", "/A"}, {"/a/x", "/AX"}}, "", kLongest, true,
       "b/ a/ - #3"},
      {"the longest prefix maps, after every line is printed",
       {{"/a", "/A"}, {"/a/x", "/AX"}, {"/a/y", "/AY"}}, "/a/x/f", kLongest,
       true, "/AX/f #3"},
      {"the first prefix maps and ends the walk; later lines are not printed",
       {{"/a/x", "/AX"}, {"/a", "/A"}, {"/a/y", "/AY"}}, "/a", kFirst, true,
       "x/ /A #2"},
      {"without contents no line, and the walk still ends at the first",
       {{"/a/x", "/AX"}, {"/a", "/A"}, {"/a/y", "/AY"}}, "/a", kFirst, false,
       "/A #2"},
      {"nothing takes the path", {{"/a", "/A"}}, "/ab", kFirst, true, "- #1"},
      {"the rest of the URL path goes on as it is",
       {{"/a/", "/A/"}}, "/a/b/", kLongest, false, "/A/b/ #1"},
  };
  // clang-format on
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.expected, pass(c.list, c.url, c.match, c.contents));
  }
}

// A web space in a temporary tree: www/ (a.txt), mapped/ (m.txt).
class WebSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.writeFile("www/a.txt", "x");
    tree_.writeFile("mapped/m.txt", "x");
    root_ = tree_.path("www");
    mapped_ = tree_.path("mapped");
  }

  uint32_t list(ListSource& source, const std::string& path, std::string* out) {
    TavWebSpace space = {root_.c_str(), TavRootSlash::kPartOfRoot,
                         TavPrefixMatch::kLongest, source.source()};
    TavListingRequest request;
    request.path = path.c_str();
    StreamCapture captured(stdout);
    const uint32_t rc = tav_list_web_space(request, space);
    *out = captured.text();
    return rc;
  }

  TempTree tree_;
  std::string root_;
  std::string mapped_;
};

// www/ holds no entry "m", so the second listing can come only from the mapping, and the first
// shows that the prefix line precedes the directory's own entries.
TEST_F(WebSpaceTest, ListsTheMappedPathOrElseTheListingPath) {
  ListSource source({{"/m", mapped_.c_str()}});
  std::string out;
  EXPECT_EQ(0u, list(source, root_, &out));
  EXPECT_EQ(dirLine("m") + "\n" + fileLine("a.txt") + "\n", out);
  EXPECT_EQ(0u, list(source, root_ + "/m", &out));
  EXPECT_EQ(fileLine("m.txt") + "\n", out);
}

// The three paths are a sibling whose name merely begins like the root's, a ".." path to a
// directory that does exist, and the root's parent. Zero walks shows that the path is judged
// before the source is asked.
TEST_F(WebSpaceTest, RefusedPathReadsNoMappingsAndPrintsNothing) {
  ListSource source({{"/m", mapped_.c_str()}});
  for (const std::string& path :
       {tree_.path("www-private"), root_ + "/../mapped", tree_.root()}) {
    SCOPED_TRACE(path);
    std::string out;
    EXPECT_EQ(TAV_MSG_NOT_FOUND, list(source, path, &out));
    EXPECT_EQ("", out);
  }
  EXPECT_EQ(0, source.walks);
}

// The source's own code comes back unchanged. Since root_ holds a.txt, the empty output also shows
// that the directory was not listed without its prefixes.
TEST_F(WebSpaceTest, MappingsThatCannotBeReadListNothing) {
  ListSource source({}, TAV_MSG_NO_MEMORY);
  std::string out;
  EXPECT_EQ(TAV_MSG_NO_MEMORY, list(source, root_, &out));
  EXPECT_EQ("", out);
  EXPECT_EQ(1, source.walks);
}

}  // namespace
