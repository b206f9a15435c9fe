#include "name_trans_walk.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

const TavNameTransFn kPfx = TavNameTransFn::kPfx2dir;
const TavNameTransFn kRoot = TavNameTransFn::kDocumentRoot;
const TavNameTransFn kOther = TavNameTransFn::kOther;

struct Line {
  TavNameTransFn fn;
  const char* directory;
  bool conditional;
};

// The walk of `lines`, as one string: each line's mark ("-" unreachable,
// "*" ends the walk, "." passed) and the directory as the walk resolves it,
// then "root=..." when a document-root line ended the walk.
std::string walk(const std::vector<Line>& lines) {
  TavNameTransWalk walker("/inst/config");
  std::string shown;
  long number = 0;
  for (const Line& l : lines) {
    TavNameTransStep step;
    EXPECT_EQ(
        0u, walker.offer({l.fn, l.directory, l.conditional, ++number}, &step));
    shown += !step.reachable ? "-" : step.endsWalk ? "*" : ".";
    shown += std::string(walker.resolved().getData()) + " ";
  }
  if (walker.ended()) {
    shown += std::string("root=") + walker.documentRoot().getData() + "@" +
             std::to_string(walker.endedAt());
  }
  return shown;
}

TEST(NameTransWalk, TheFirstUnconditionalDocumentRootEndsIt) {
  EXPECT_EQ(
      ". ./opt/cgi ./inst/config/../icons ./srv/beta ./srv/www "
      "*/inst/docs -/never -/srv/late root=/inst/docs@6",
      walk({
          {kOther, nullptr, false},  // e.g. ntrans-j2ee
          {kPfx, "/opt/cgi", false},
          {kPfx, "../icons", false},     // relative: as written
          {kPfx, "/srv/beta", true},     // inside <If>
          {kRoot, "/srv/www/", true},    // inside <Client>: passed
          {kRoot, "../docs/./", false},  // relative: cleaned
          {kPfx, "/never", false},       // after the document root
          {kRoot, "/srv/late", false},
      }));
  // Without a document-root line server.xml serves what no line takes.
  EXPECT_EQ("./srv/a ./srv/slash ",
            walk({{kPfx, "/srv/a", false}, {kPfx, "/srv/slash", false}}));
  EXPECT_EQ("*/ -/srv/a root=/@1",
            walk({{kRoot, "/", false}, {kPfx, "/srv/a", false}}));
}

TEST(NameTransWalk, TellsTheFunctionsItFollows) {
  const struct {
    const char* text;
    TavNameTransFn fn;
  } cases[] = {
      {"NameTrans fn=pfx2dir from=/a dir=/b", kPfx},
      {"NameTrans dir=/b fn=\"pfx2dir\" from=/a name=cgi", kPfx},
      {"NameTrans fn=pfx2dir from=/a", TavNameTransFn::kIncomplete},
      {"NameTrans fn=document-root root=/srv", kRoot},
      {"NameTrans fn=document-root", TavNameTransFn::kIncomplete},
      {"NameTrans fn=redirect from=/a url=http://x/", kOther},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string text =
        std::string("<Object name=default>\n") + c.text + "\n</Object>\n";
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    TavObjConfReader reader;
    reader.attach(file, "obj.conf");
    ASSERT_EQ(TavObjConfReader::kDirective, reader.next());
    EXPECT_EQ(c.fn, tav_name_trans_fn(reader.directive()));
    fclose(file);
  }
}

}  // namespace
