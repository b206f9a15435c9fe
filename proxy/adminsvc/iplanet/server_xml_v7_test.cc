/*
 * Runs the version 7 reader of server.xml over documents held in memory and checks which virtual
 * server it hands on, with which paths, line and variables, or which verdict and report it gives.
 * Small builders put the documents together so that line numbers are predictable; readXml opens
 * one as a stream and passes it to tav_v7_read with a Recorder as the visitor. The Recorder sits
 * between the reader and the real selection, notes each call and passes it on, so reader and
 * selection are tested together. Its notes are copied into a Result that no longer depends on the
 * stream. One test moves the report channel to standard error and sets it to the log again at its
 * end.
 */
#include "server_xml_v7.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

#include "tav_report.h"
#include "tav_variables.h"
#include "test_files.h"
#include "vs_discovery.h"

namespace {

// Only a label for origins and reports: the document itself comes from memory, so nothing has to
// exist at this path.
const char kPath[] = "/ws/https-a/config/server.xml";
// The base for relative paths. The default root "../docs" becomes /ws/https-a/docs from here, by
// working on the text of the path alone, so the directory need not exist.
const char kConfigDir[] = "/ws/https-a/config";

// The walk's selection, with a trace of what the reader handed it.
struct Recorder {
  // The selection has to exist before its visitor is asked for, hence the assignment in the body
  // and not an initializer.
  explicit Recorder(const char* wanted) : selection(wanted) {
    inner = selection.visitor();
  }
  // The visitor carries `this` as its context, so the Recorder must stay in place and alive until
  // the read has returned. The wanted name is the inner visitor's, so the reader matches against
  // the same name as the selection.
  TavVsVisitor visitor() { return {inner.wanted, &consider, &take, this}; }

  // Notes the name before the selection is asked, so servers it turns down are in the trace too.
  // The answer is the selection's, unchanged.
  static bool consider(void* self, const TavVirtualServer& server) {
    Recorder* r = static_cast<Recorder*>(self);
    r->considered.push_back(server.name);
    return r->inner.consider(r->inner.context, server);
  }
  // Describes the server taken in one line of text, which the tables compare as a whole, then lets
  // the selection take it. The result and `stop` are left to the selection, so recording does not
  // change how the read goes on.
  static uint32_t take(void* self, const TavVirtualServer& server,
                       bool* stop) {
    Recorder* r = static_cast<Recorder*>(self);
    r->taken = std::string(server.name) + " " + server.documentRoot + " " +
               server.objectFile + " @" + std::to_string(server.origin.line) +
               (server.match == TavVsMatch::kHostExact     ? " (host)"
                : server.match == TavVsMatch::kHostPattern ? " (pattern)"
                                                           : "");
    // The expansion is done here, during the call, while the record of the server and its
    // variables is at hand; only the resulting text is kept.
    if (r->probe != nullptr) {
      TavLCPString out;
      TavVarFinding finding;
      EXPECT_EQ(0u, server.variables->expand(TavVarSyntax::kIplanet7, r->probe,
                                             strlen(r->probe), &out, &finding));
      r->expanded = out.getData();
    }
    EXPECT_STREQ(kPath, server.origin.file);
    return r->inner.take(r->inner.context, server, stop);
  }

  TavVsSelection selection;
  TavVsVisitor inner;
  std::vector<std::string> considered;
  // Stays "nothing" when the reader never calls take, which is what the cases without an answer
  // expect.
  std::string taken = "nothing";
  // A text expanded with the variables of the server taken.
  const char* probe = nullptr;
  // Empty when no probe was set or no server was taken.
  std::string expanded;
};

struct Result {
  uint32_t rc;
  TavServerXmlVerdict verdict;
  std::string taken;  // "NAME ROOT OBJECT-FILE @LINE [(host)|(pattern)]"
  std::vector<std::string> considered;
  std::string expanded;  // the probe, as the server taken expands it
};

// Reads one document from memory and returns all that was observed. With a `probe`, that text is
// also expanded with the variables of the server taken.
Result readXml(const std::string& xml, const char* wanted,
               const char* probe = nullptr) {
  // The stream reads the string's own bytes, so `xml` must live until fclose. The length is
  // passed, so a NUL byte is part of the document and does not end it. The case of an empty
  // document needs an fmemopen that accepts a size of 0. The cast is harmless, as mode "r" does
  // not write.
  FILE* file = fmemopen(const_cast<char*>(xml.data()), xml.size(), "r");
  EXPECT_NE(nullptr, file);
  Recorder recorder(wanted);
  recorder.probe = probe;
  // The result code starts as 1 so that a stream that could not be opened fails the callers' check
  // for 0. The verdict alone would not show it: kUnknown is what some cases expect.
  Result result = {1, TavServerXmlVerdict::kUnknown, "", {}, ""};
  if (file == nullptr) return result;
  const TavServerXml serverXml = {kPath, kConfigDir, file};
  result.rc = tav_v7_read(serverXml, recorder.visitor(), &result.verdict);
  fclose(file);
  result.taken = recorder.taken;
  result.considered = recorder.considered;
  result.expanded = recorder.expanded;
  return result;
}

// A <server> holding `body`.
std::string server(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<server>\n" + body +
         "</server>\n";
}

// A <virtual-server> of one line with the elements `inner`.
std::string vs(const std::string& inner) {
  // The closing newline matters: it moves the next element to a line of its own, and the expected
  // line numbers count on that.
  return "<virtual-server>" + inner + "</virtual-server>\n";
}

struct Case {
  const char* what;
  std::string xml;
  const char* wanted;
  // In the form of Recorder::taken, or "nothing" when no server answers.
  std::string taken;
};

TEST(ServerXmlV7, WhichServerAndWhatOfIt) {
  // clang-format off
  const Case cases[] = {
      // Selection.
      {"by name",
       server(vs("<name>blog</name><document-root>/srv/blog</document-root>") +
              vs("<name>shop</name><document-root>/srv/shop</document-root>")),
       "shop", "shop /srv/shop /ws/https-a/config/obj.conf @4"},
      {"a name later in the file beats an earlier host",
       server(vs("<name>any</name><host>*</host>") +
              vs("<name>shop</name><host>x</host>")),
       "shop", "shop /ws/https-a/docs /ws/https-a/config/obj.conf @4"},
      {"the name is compared exactly",
       server(vs("<name>Shop</name>")), "shop", "nothing"},
      {"a host, without regard to letter case",
       server(vs("<name>a</name><host>www.shop.example</host>")),
       "WWW.Shop.Example", "a /ws/https-a/docs /ws/https-a/config/obj.conf "
       "@3 (host)"},
      {"a host with wildcards, the second of its hosts",
       server(vs("<name>a</name><host>x.example</host>"
                 "<host>*.shop.ex?mple</host>")),
       "eu.shop.example", "a /ws/https-a/docs /ws/https-a/config/obj.conf "
       "@3 (pattern)"},
      {"ranges and alternatives, without regard to letter case",
       server(vs("<name>a</name><host>www[0-9].shop.(com|org)</host>")),
       "WWW3.SHOP.ORG", "a /ws/https-a/docs /ws/https-a/config/obj.conf "
       "@3 (pattern)"},
      {"a pattern that excludes a name does not match it",
       server(vs("<name>a</name><host>*.shop~admin.shop</host>")),
       "admin.shop", "nothing"},
      {"the first of two matching patterns in file order",
       server(vs("<name>a</name><host>shop.*</host>") +
              vs("<name>b</name><host>*</host>")),
       "shop.example", "a /ws/https-a/docs /ws/https-a/config/obj.conf "
       "@3 (pattern)"},
      {"a host that is the name beats an earlier pattern",
       server(vs("<name>a</name><host>*.example</host>") +
              vs("<name>b</name><host>SHOP.example</host>") +
              vs("<name>c</name><host>shop.example</host>")),
       "shop.example", "b /ws/https-a/docs /ws/https-a/config/obj.conf "
       "@4 (host)"},
      {"an expression is compared as a name first",
       server(vs("<name>a</name><host>*.example</host>") +
              vs("<name>b</name><host>[x].example</host>")),
       "[x].example", "b /ws/https-a/docs /ws/https-a/config/obj.conf "
       "@4 (host)"},
      {"a wildcard must match the whole name",
       server(vs("<name>a</name><host>shop</host><host>*.shop</host>")),
       "shop.example", "nothing"},
      {"a disabled server answers nothing, by name or host",
       server(vs("<name>shop</name><enabled>false</enabled>") +
              vs("<name>a</name><enabled> off </enabled>"
                 "<host>shop</host>") +
              vs("<name>b</name><enabled>true</enabled><host>*</host>")),
       "shop", "b /ws/https-a/docs /ws/https-a/config/obj.conf @5 (pattern)"},

      // Document root and object file.
      {"a relative document root, from the config directory",
       server(vs("<name>shop</name><document-root>../web/./www/</document-root>")),
       "shop", "shop /ws/https-a/web/www /ws/https-a/config/obj.conf @3"},
      {"an absolute document root is cleaned too",
       server(vs("<name>shop</name><document-root>/srv//a/../b</document-root>")),
       "shop", "shop /srv/b /ws/https-a/config/obj.conf @3"},
      {"an empty document root is a missing one",
       server(vs("<name>shop</name><document-root> </document-root>")),
       "shop", "shop /ws/https-a/docs /ws/https-a/config/obj.conf @3"},
      {"object files relative and absolute",
       server(vs("<name>a</name><object-file>a-obj.conf</object-file>") +
              vs("<name>b</name><object-file>/etc/b.conf</object-file>")),
       "a", "a /ws/https-a/docs /ws/https-a/config/a-obj.conf @3"},
      {"an absolute object file stays as written",
       server(vs("<name>a</name><object-file>a-obj.conf</object-file>") +
              vs("<name>b</name><object-file>/etc/b.conf</object-file>")),
       "b", "b /ws/https-a/docs /etc/b.conf @4"},

      {"a document root is taken as written: variables are the object "
       "file's",
       server("<variable><name>web</name><value>/srv/web</value></variable>\n" +
              vs("<name>shop</name><document-root>$web/${id}</document-root>")),
       "shop", "shop /ws/https-a/config/$web/${id} /ws/https-a/config/obj.conf @4"},

      // XML as XML.
      {"elements and tags split over lines, white space around texts",
       server("<virtual-server>\n  <name\n>shop</name>\n  <document-root>\n"
              "    /srv/split\n  </document-root\n  >\n</virtual-server>\n"),
       "shop", "shop /srv/split /ws/https-a/config/obj.conf @3"},
      {"attributes in any order are no concern",
       "<?xml version=\"1.0\" standalone=\"yes\" ?>\n"
       "<server b=\"2\" a=\"1\">\n<virtual-server enabled=\"true\" id=\"x\">"
       "<name>shop</name></virtual-server></server>",
       "shop", "shop /ws/https-a/docs /ws/https-a/config/obj.conf @3"},
      {"a comment hides a virtual server",
       server("<!--\n" + vs("<name>shop</name>") + "-->\n" +
              vs("<name>other</name><host>shop</host>")),
       "shop", "other /ws/https-a/docs /ws/https-a/config/obj.conf @6 (host)"},
      {"CDATA, character and entity references",
       server(vs("<name>sh&#111;p</name>"
                 "<document-root><![CDATA[/srv/a&b]]>&#x2F;c&amp;d</document-root>")),
       "shop", "shop /srv/a&b/c&d /ws/https-a/config/obj.conf @3"},
      {"a name, host or root of another element does not count",
       server("<http-listener><name>shop</name></http-listener>\n" +
              vs("<name>a</name><property><name>shop</name>"
                 "<host>shop</host></property>") +
              "<cluster><virtual-server><name>shop</name></virtual-server>"
              "</cluster>\n"),
       "shop", "nothing"},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + "\n" + c.xml);
    const Result r = readXml(c.xml, c.wanted);
    EXPECT_EQ(0u, r.rc);
    // The verdict is kRead even where nothing is taken: it tells that the file holds virtual
    // servers, not that one of them answered.
    EXPECT_EQ(TavServerXmlVerdict::kRead, r.verdict);
    EXPECT_EQ(c.taken, r.taken);
  }
}

// The variables the object file of the server taken is expanded with: its
// own before the server's, wherever those stand; $id its name; $docroot its
// document root unless a variable of that name is defined.
TEST(ServerXmlV7, TheServerTakenCarriesItsVariables) {
  // The variable b stands after the last virtual server, yet $a, whose value is $b, must give
  // "late" for shop. This holds only if the server is taken after the whole file was read. The
  // variable named id in shop checks that $id cannot be overridden.
  const std::string xml = server(
      "<variable><name>web</name><value>/srv/web</value></variable>\n"
      "<variable><name>site</name><value>server</value></variable>\n"
      "<variable><name>a</name><value>$b</value></variable>\n" +
      vs("<name>shop</name><document-root>/srv/shop</document-root>"
         "<variable><name>site</name><value>own</value></variable>"
         "<variable><name>id</name><value>not-this</value></variable>") +
      vs("<name>blog</name>"
         "<variable><name>web</name><value>/blog-only</value></variable>"
         "<variable><name>docroot</name><value>$web/mine</value></variable>") +
      vs("<name>news</name><document-root>/srv/$x</document-root>") +
      "<variable><name>b</name><value>late</value></variable>\n");
  // For blog, $docroot is its own variable "$web/mine", and $web in it is again blog's own, giving
  // /blog-only/mine. For news, the root /srv/$x holds a "$", so docroot is not defined and the
  // reference stays in the text as written.
  const struct {
    const char* wanted;
    const char* probe;
    const char* expanded;
  } cases[] = {
      {"shop", "$web/${site}/$id|$docroot|$a",
       "/srv/web/own/shop|/srv/shop|late"},
      {"blog", "$web|$docroot", "/blog-only|/blog-only/mine"},
      // Another server's variables do not count; a root holding "$" is no
      // $docroot.
      {"news", "$site|$id", "server|news"},
      {"news", "$docroot", "$docroot"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.wanted) + " " + c.probe);
    const Result r = readXml(xml, c.wanted, c.probe);
    EXPECT_EQ(0u, r.rc);
    EXPECT_EQ(c.expanded, r.expanded);
  }
}

// The unnamed server after shop must be in the trace as an empty name: finding the wanted name
// does not end the reading, and a missing <name> does not hide a server.
TEST(ServerXmlV7, EveryVirtualServerIsConsideredInFileOrder) {
  const Result r = readXml(server(vs("<name>a</name>") + vs("<name>b</name>") +
                                  vs("<name>shop</name>") + vs("")),
                           "shop");
  EXPECT_EQ((std::vector<std::string>{"a", "b", "shop", ""}), r.considered);
  EXPECT_EQ("shop /ws/https-a/docs /ws/https-a/config/obj.conf @5", r.taken);
}

TEST(ServerXmlV7, FilesWithoutServersAndMalformedFiles) {
  tav_set_report_channel(TavReportChannel::kStandardError);
  struct FileCase {
    const char* what;
    std::string xml;
    TavServerXmlVerdict verdict;
    // A part of the expected message, looked for anywhere in the output, so a case can name just
    // the line or just the reason.
    const char* report;  // on the run's channel; "" for none
  } cases[] = {
      {"no virtual server", server("<log><log-level>info</log-level></log>\n"),
       TavServerXmlVerdict::kUnknown, ""},
      {"a mismatched tag after the wanted server",
       server(vs("<name>shop</name>") + "<log></lag>\n"),
       TavServerXmlVerdict::kMalformed,
       "\"/ws/https-a/config/server.xml\" is not well-formed XML (line 4: "
       "mismatched tag)"},
      {"a file cut short", server(vs("<name>shop</name>")).substr(0, 60),
       TavServerXmlVerdict::kMalformed, "(line 3: unclosed token)"},
      {"a NUL byte", server(vs("<name>shop</name>")) + std::string(1, '\0'),
       TavServerXmlVerdict::kMalformed, "not well-formed (invalid token)"},
      {"an undefined entity",
       server(vs("<name>shop</name><document-root>&x;</document-root>")),
       TavServerXmlVerdict::kMalformed, "undefined entity"},
      // Not XML before the root, but an instance's file all the same: it
      // is no file for the 6.x line rules to read.
      {"a version 7 file whose declaration is left open",
       "<?xml version=\"1.0\"?\n<server>\n" + vs("<name>shop</name>") +
           "</server>\n",
       TavServerXmlVerdict::kMalformed, "(line 1: unclosed token)"},
      {"a 6.x file whose declaration is left open",
       "<?xml version=\"1.0\"?\n<SERVER>\n<VSCLASS objectfile=\"o\">\n"
       "<VS id=\"shop\">\n</VS>\n</VSCLASS>\n</SERVER>\n",
       TavServerXmlVerdict::kMalformed, "is not well-formed XML"},
      {"a bad document type before 6.x lines",
       "<!DOCTYPE SERVER [ junk ]>\n<SERVER>\n<VS id=\"shop\">\n</VS>\n",
       TavServerXmlVerdict::kMalformed, "(line 1: "},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture for each case keeps the report of one out of the text checked for the next.
    StreamCapture err(stderr);
    const Result r = readXml(c.xml, "shop");
    const std::string printed = err.text();
    EXPECT_EQ(0u, r.rc);
    EXPECT_EQ(c.verdict, r.verdict);
    // Nothing of a malformed file is used.
    EXPECT_EQ("nothing", r.taken);
    // A well-formed file without virtual servers is no error, so it must print nothing at all.
    if (c.report[0] == 0) {
      EXPECT_EQ("", printed);
    } else {
      EXPECT_NE(std::string::npos, printed.find(c.report)) << printed;
      EXPECT_NE(std::string::npos, printed.find("0x35e1e19f")) << printed;
    }
  }
  // Reached even when a check above has failed, since EXPECT does not leave the function. Without
  // it the tests that run later in this process would report to standard error.
  tav_set_report_channel(TavReportChannel::kLog);
}

// A single token of megabytes (an attribute, a comment) is not read again
// for every block of the file: reading it costs about what reading its
// bytes costs, not their square.
TEST(ServerXmlV7, AHugeTokenIsReadInLinearTime) {
  const std::string big(40 << 20, 'x');
  const std::string cases[] = {
      server("<log note=\"" + big + "\"/>\n" + vs("<name>shop</name>")),
      server("<!--" + big + "-->\n" + vs("<name>shop</name>")),
  };
  for (const std::string& xml : cases) {
    // Processor time: a loaded machine makes the wall clock say little.
    const clock_t start = clock();
    const Result r = readXml(xml, "shop");
    // The cast comes before the division: in integers, anything under a second would count as 0.
    const double seconds =
        static_cast<double>(clock() - start) / CLOCKS_PER_SEC;
    EXPECT_EQ(0u, r.rc);
    EXPECT_EQ("shop /ws/https-a/docs /ws/https-a/config/obj.conf @4", r.taken);
    // Under a second; read block by block, some fifteen seconds.
    EXPECT_LT(seconds, 6.0);
  }
}

// The layout is decided at the root element, and its whole name counts: <servers> is declined
// although a <server> stands inside it. The unfinished 6.x texts are declined and not malformed
// because reading stops at their root. "<VS" in the text matters only when the file is not XML up
// to its root, so the <VSCLASS> root is simply another layout.
TEST(ServerXmlV7, TheRootElementTellsTheLayout) {
  // 100007 characters, more than one block of 64 KiB, so the root comes in the second block and
  // the reader must go on without a decision after the first.
  const std::string longComment = "<!--" + std::string(100000, ' ') + "-->";
  const struct {
    std::string xml;
    TavServerXmlVerdict verdict;
  } cases[] = {
      {"<server/>", TavServerXmlVerdict::kUnknown},
      {"<?xml version=\"1.0\"?>\n<!DOCTYPE server>\n<!-- c -->\n"
       "<server><virtual-server/></server>",
       TavServerXmlVerdict::kRead},
      {longComment + "\n<server/>", TavServerXmlVerdict::kUnknown},
      // Another layout, or no XML up to the root: nothing said, for the
      // next reader.
      {"<SERVER legacyls=\"ls1\">\n<VSCLASS id=\"c\">",
       TavServerXmlVerdict::kDeclined},
      {"<VSCLASS id=\"c\" objectfile=\"obj.conf\">",
       TavServerXmlVerdict::kDeclined},
      // The end of an empty root follows its start even after the decline.
      {"<SERVER/>", TavServerXmlVerdict::kDeclined},
      {"<servers><server><virtual-server/></server></servers>",
       TavServerXmlVerdict::kDeclined},
      {"not xml <server>", TavServerXmlVerdict::kDeclined},
      {"<!-- -- --><server>", TavServerXmlVerdict::kDeclined},
      {"", TavServerXmlVerdict::kDeclined},
  };
  for (const auto& c : cases) {
    // Cut to 80 characters, or a failure would print the whole long comment.
    SCOPED_TRACE(c.xml.substr(0, 80));
    StreamCapture err(stderr);
    const Result r = readXml(c.xml, "shop");
    EXPECT_EQ(0u, r.rc);
    EXPECT_EQ(c.verdict, r.verdict);
    EXPECT_EQ("", err.text());
  }
}

}  // namespace
