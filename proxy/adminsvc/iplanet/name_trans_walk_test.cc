#include "name_trans_walk.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tav_variables.h"

namespace {

const TavNameTransFn kPfx = TavNameTransFn::kPfx2dir;
const TavNameTransFn kRoot = TavNameTransFn::kDocumentRoot;
const TavNameTransFn kOther = TavNameTransFn::kOther;

struct Line {
  TavNameTransFn fn;
  const char* from;
  const char* directory;
  bool conditional;
};

// The walk of `lines` for `url`, as one string: each line's mark ("-"
// unreachable, "*" takes the URL, "." passed), then "-> mapped path" or
// "-> (server.xml root)", and "root=..." when a document-root line ended
// the walk.
std::string walk(const std::vector<Line>& lines, const char* url) {
  TavNameTransWalk walker("/inst/config", url);
  std::string marks;
  long number = 0;
  for (const Line& l : lines) {
    TavNameTransStep step;
    EXPECT_EQ(0u,
              walker.offer({l.fn, l.from, l.directory, l.conditional, ++number},
                           &step));
    marks += !step.reachable ? "-" : step.takesUrl ? "*" : ".";
  }
  std::string shown =
      marks + " -> " +
      (walker.mapped() ? walker.mappedPath().getData() : "(server.xml root)");
  if (walker.ended())
    shown += std::string(" root=") + walker.documentRoot().getData();
  return shown;
}

TEST(NameTransWalk, TheFirstLineThatTakesThePathMapsIt) {
  const std::vector<Line> sample = {
      {kOther, nullptr, nullptr, false},  // e.g. ntrans-j2ee
      {kPfx, "/cgi-bin", "/opt/cgi", false},
      {kPfx, "/cgi-bin/old", "/opt/old", false},  // shadowed by the one above
      {kPfx, "/mc-icons/", "../icons", false},  // ends with "/": that URL only
      {kPfx, "/beta", "/srv/beta", true},       // inside <If>
      {kRoot, nullptr, "/srv/www/", true},      // inside <Client>: passed
      {kRoot, nullptr, "../docs/./", false},
      {kPfx, "/late", "/never", false},  // after the document root
  };
  const struct {
    const char* url;
    const char* expected;
  } cases[] = {
      {"/cgi-bin/x", ".*.....- -> /opt/cgi/x root=/inst/docs"},
      {"/cgi-bin/old/y", ".*.....- -> /opt/cgi/old/y root=/inst/docs"},
      {"/cgi-binx", "......*- -> /inst/docs/cgi-binx root=/inst/docs"},
      {"/mc-icons/", "...*...- -> /inst/config/../icons root=/inst/docs"},
      {"/mc-icons/a.gif",
       "......*- -> /inst/docs/mc-icons/a.gif root=/inst/docs"},
      {"/beta/x", "....*..- -> /srv/beta/x root=/inst/docs"},
      {"/late", "......*- -> /inst/docs/late root=/inst/docs"},
      {"", "......*- -> /inst/docs root=/inst/docs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(c.expected, walk(sample, c.url));
  }
}

TEST(NameTransWalk, WithoutADocumentRootLineServerXmlServesTheRest) {
  const std::vector<Line> lines = {{kPfx, "/a", "/srv/a", false},
                                   {kPfx, "/", "/srv/slash", false}};
  EXPECT_EQ("*. -> /srv/a/b", walk(lines, "/a/b"));
  EXPECT_EQ(".. -> (server.xml root)", walk(lines, "/b"));
  EXPECT_EQ(".* -> /srv/slash", walk(lines, "/"));  // "/" takes "/" only
  // Without a URL path: only the root and the lines no request reaches.
  const std::vector<Line> rooted = {{kRoot, nullptr, "/", false},
                                    {kPfx, "/a", "/srv/a", false}};
  EXPECT_EQ(".- -> (server.xml root) root=/", walk(rooted, nullptr));
  EXPECT_EQ("*- -> /x root=/", walk(rooted, "/x"));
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

// The pieces together on an object file written the way the server's 6.1
// sample writes it: the default object's NameTrans lines, their parameters
// expanded from the virtual server's variables, walked for one URL path.
TEST(NameTransWalk, AnObjectFileWithVariablesMapsAsTheServerWould) {
  const std::string text =
      "# Sample-like obj.conf of a virtual server class\n"
      "<Object name=\"default\">\n"
      "AuthTrans fn=\"match-browser\" browser=\"*MSIE*\" "
      "ssl-unclean-shutdown=\"true\"\n"
      "NameTrans fn=\"pfx2dir\" from=\"/mc-icons\" "
      "dir=\"$iconsdir\" name=\"es-internal\"\n"
      "  NameTrans fn=pfx2dir from=/cgi-bin\n"
      "      dir=\"$cgidir\" name=\"cgi\"\n"
      "NameTrans fn=\"pfx2dir\" from=\"/$id-files\" dir=\"files\"\n"
      "NameTrans fn=\"document-root\" root=\"$docroot\"\n"
      "NameTrans fn=\"pfx2dir\" from=\"/unreached\" dir=\"/x\"\n"
      "PathCheck fn=\"unix-uri-clean\"\n"
      "</Object>\n"
      "<Object name=\"cgi\">\n"
      "NameTrans fn=pfx2dir from=/not-default dir=/x\n"
      "ObjectType fn=\"force-type\" type=\"magnus-internal/cgi\"\n"
      "</Object>\n";
  TavVariableScope server;
  ASSERT_EQ(0u, server.define("iconsdir", "/opt/ws/icons"));
  ASSERT_EQ(0u, server.define("base", "/export"));
  TavVariableScope vsClass(&server);
  ASSERT_EQ(0u, vsClass.define("docroot", "$base/$id"));
  ASSERT_EQ(0u, vsClass.define("cgidir", "$base/cgi/$id"));
  TavVariableScope virtualServer(&vsClass);
  TavVariableScope predefined(&virtualServer);
  ASSERT_EQ(0u, predefined.define("id", "shop"));

  const struct {
    const char* url;
    const char* mapped;
  } cases[] = {
      {"/cgi-bin/run.cgi", "/export/cgi/shop/run.cgi"},
      {"/mc-icons/a.gif", "/opt/ws/icons/a.gif"},
      {"/shop-files/f", "/inst/config/files/f"},
      {"/unreached/x", "/export/shop/unreached/x"},
      {"/not-default", "/export/shop/not-default"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    TavObjConfReader reader;
    reader.attach(file, "obj.conf");
    TavNameTransWalk walker("/inst/config", c.url);
    TavLCPString from;
    TavLCPString directory;
    TavVarFinding finding;
    std::string unreachable;
    TavObjConfReader::Event event;
    while ((event = reader.next()) != TavObjConfReader::kEnd) {
      ASSERT_EQ(TavObjConfReader::kDirective, event);
      const TavObjDirective& d = reader.directive();
      if (!d.inDefaultObject || d.kind != TavObjDirectiveKind::kNameTrans)
        continue;
      const TavNameTransFn fn = tav_name_trans_fn(d);
      const char* rawFrom = fn == kPfx ? d.param("from") : "";
      const char* rawDir = fn == kPfx    ? d.param("dir")
                           : fn == kRoot ? d.param("root")
                                         : "";
      ASSERT_EQ(0u, predefined.expand(TavVarSyntax::kIplanet6, rawFrom,
                                      strlen(rawFrom), &from, &finding));
      EXPECT_EQ(TavVarProblem::kNone, finding.problem);
      ASSERT_EQ(0u, predefined.expand(TavVarSyntax::kIplanet6, rawDir,
                                      strlen(rawDir), &directory, &finding));
      EXPECT_EQ(TavVarProblem::kNone, finding.problem);
      TavNameTransStep step;
      ASSERT_EQ(0u, walker.offer({fn, from.getData(), directory.getData(),
                                  d.conditions != 0, d.line},
                                 &step));
      if (!step.reachable) unreachable += std::to_string(d.line);
    }
    fclose(file);
    EXPECT_EQ(c.mapped, std::string(walker.mappedPath().getData()));
    EXPECT_EQ("/export/shop", std::string(walker.documentRoot().getData()));
    EXPECT_EQ("9", unreachable);
  }
}

}  // namespace
