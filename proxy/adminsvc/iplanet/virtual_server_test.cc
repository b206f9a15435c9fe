// Both server.xml readers, asked for every virtual server (a report), hand
// each on as they would hand it on were it the one requested.
#include "virtual_server.h"

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "server_xml_v6.h"
#include "server_xml_v7.h"
#include "vs_discovery.h"

namespace {

// The readers are handed an in-memory stream, so neither path has to exist on disk. Both show up
// in the expected records: an object file written as obj.conf comes back as
// /ws/https-a/config/obj.conf, and the version 7 root ../b as /ws/https-a/b.
const char kPath[] = "/ws/https-a/config/server.xml";
const char kConfigDir[] = "/ws/https-a/config";

// A text expanded with the variables of each server taken.
const char* probe = "";

// "NAME ROOT OBJECT-FILE @LINE [hosts] {probe expanded} default-object" of a
// server as taken.
std::string describe(const TavVirtualServer& server) {
  // The name comes first because the test cuts a record at its first space to get it back, so test
  // server names must hold no space. An empty root and object file leave only their separators:
  // "bare", then three spaces, then "@16".
  std::string d = std::string(server.name) + " " + server.documentRoot + " " +
                  server.objectFile + " @" + std::to_string(server.origin.line);
  // A null list (6.x) prints no brackets at all, while a version 7 server without hosts prints
  // "[]", so the two stay distinguishable.
  if (server.hosts != nullptr) {
    d += " [";
    // Steps over each host and its NUL to the next one; the empty string that ends the list ends
    // the loop.
    for (const char* h = server.hosts; *h != 0; h += strlen(h) + 1)
      d += std::string(h == server.hosts ? "" : " ") + h;
    d += "]";
  }
  TavLCPString out;
  TavVarFinding finding;
  // Must run inside the take callback, since the record and its variables are valid only during
  // that call.
  EXPECT_EQ(0u, server.variables->expand(server.syntax, probe, strlen(probe),
                                         &out, &finding));
  d += std::string(" {") + out.getData() + "} " + server.defaultObject;
  return d;
}

// Collects a description of each server taken, as strings that outlive the records. The visitor
// carries a pointer to this object, which must therefore outlive the reading.
struct Every {
  std::vector<std::string> taken;
  TavVsVisitor visitor() {
    TavVsVisitor v = {
        nullptr, [](void*, const TavVirtualServer&) { return true; },
        [](void* self, const TavVirtualServer& server, bool*) {
          static_cast<Every*>(self)->taken.push_back(describe(server));
          return 0u;
        },
        this};
    // Without this a reader keeps only the last server wanted, so a file with several could yield
    // fewer records.
    v.every = true;
    return v;
  }
};

// Lets a real TavVsSelection decide, as a listing does, and notes the record it is handed on the
// way. Noting it here also covers servers the selection then turns down for want of an object
// file, such as "stray" and "bare".
struct Chosen {
  TavVsSelection selection;
  std::string taken;
  explicit Chosen(const char* wanted) : selection(wanted) {}
  TavVsVisitor visitor() {
    TavVsVisitor inner = selection.visitor();
    return {inner.wanted,
            [](void* self, const TavVirtualServer& server) {
              // The context here is the wrapper, so the selection's own visitor is fetched again
              // for the context its callbacks expect.
              TavVsSelection& s = static_cast<Chosen*>(self)->selection;
              TavVsVisitor v = s.visitor();
              return v.consider(v.context, server);
            },
            [](void* self, const TavVirtualServer& server, bool* stop) {
              Chosen* c = static_cast<Chosen*>(self);
              c->taken = describe(server);
              TavVsVisitor v = c->selection.visitor();
              return v.take(v.context, server, stop);
            },
            this};
  }
};

uint32_t readWith(TavServerXmlReader read, const std::string& xml,
                  const TavVsVisitor& visitor) {
  // The cast is harmless because mode "r" never writes to the buffer; the stream reads from the
  // string, which must live until fclose.
  FILE* file = fmemopen(const_cast<char*>(xml.data()), xml.size(), "r");
  EXPECT_NE(nullptr, file);
  // A nonzero result makes the caller's ASSERT_EQ(0u, ...) fail.
  if (file == nullptr) return 1;
  const TavServerXml serverXml = {kPath, kConfigDir, file};
  // Starts as a value the check below rejects, so a reader that forgets to set the verdict fails
  // the test.
  TavServerXmlVerdict verdict = TavServerXmlVerdict::kDeclined;
  const uint32_t rc = read(serverXml, visitor, &verdict);
  fclose(file);
  EXPECT_EQ(TavServerXmlVerdict::kRead, verdict);
  return rc;
}

// Each case is read once as a report and then once per reported name. In the first case $cgi for
// "shop" goes through the class's "$web/cgi/$id" with the server's own web, giving /own/cgi/shop;
// "blog" has no web of its own and gets /srv/web/cgi/blog.
TEST(EveryVirtualServer, TakenAsTheRequestedOneWouldBe) {
  const struct {
    const char* what;
    TavServerXmlReader read;
    const char* probe;
    std::string xml;
    std::vector<std::string> taken;
  } cases[] = {
      {"6.x: own root, the class's root, no class, a class without object "
       "file, the server's and the class's variables, a VS's own object "
       "file",
       tav_v6_read,
       "$docroot|$id|$web|$cgi",
       "<SERVER>\n"
       "<VARS web=\"/srv/web\" cgi=\"$web/cgi\"/>\n"
       "<VSCLASS id=\"c\" objectfile=\"obj.conf\" rootobject=\"top\">\n"
       "<PROPERTY name=\"docroot\" value=\"/srv/class\"/>\n"
       "<VARS cgi=\"$web/cgi/$id\"/>\n"
       "<VS id=\"shop\" docroot=\"/srv/shop\">\n"
       "<PROPERTY name=\"web\" value=\"/own\"/>\n"
       "</VS>\n"
       "<VS objectfile=\"blog.conf\" id=\"blog\">\n"
       "</VS>\n"
       "</VSCLASS>\n"
       "<VS id=\"stray\">\n"
       "<PROPERTY name=\"docroot\" value=\"/srv/stray\"/>\n"
       "</VS>\n"
       "<VSCLASS id=\"d\">\n"
       "<VS id=\"bare\">\n"
       "</VS>\n"
       "</VSCLASS>\n"
       "</SERVER>\n",
       {"shop /srv/shop /ws/https-a/config/obj.conf @6 "
        "{/srv/shop|shop|/own|/own/cgi/shop} top",
        "blog /srv/class /ws/https-a/config/blog.conf @9 "
        "{/srv/class|blog|/srv/web|/srv/web/cgi/blog} top",
        "stray /srv/stray  @12 {/srv/stray|stray|/srv/web|/srv/web/cgi} "
        "default",
        "bare   @16 {$docroot|$id|$web|$cgi} default"}},
      {"6.x: a file that ends inside a VS, which a listing takes",
       tav_v6_read,
       "$docroot|$id",
       "<SERVER>\n"
       "<VSCLASS id=\"c\" objectfile=\"obj.conf\">\n"
       "<VS id=\"shop\">\n"
       "<PROPERTY name=\"docroot\" value=\"/srv/shop\"/>\n",
       {"shop /srv/shop /ws/https-a/config/obj.conf @3 {/srv/shop|shop} "
        "default"}},
      {"version 7: variables defined after the servers, a server's own, "
       "hosts",
       tav_v7_read,
       "$web|$id|$docroot",
       "<server>\n"
       "<virtual-server><name>shop</name><host>shop.example</host>"
       "<host>*.shop.example</host>"
       "<document-root>/srv/shop</document-root></virtual-server>\n"
       "<virtual-server><name>blog</name>"
       "<variable><name>web</name><value>/own</value></variable>"
       "<object-file>/etc/blog.conf</object-file>"
       "<default-object-name>blog-default</default-object-name>"
       "<document-root>../b</document-root></virtual-server>\n"
       "<variable><name>web</name><value>/srv/web</value></variable>\n"
       "<virtual-server><name>news</name></virtual-server>\n"
       "</server>\n",
       {"shop /srv/shop /ws/https-a/config/obj.conf @2 "
        "[shop.example *.shop.example] {/srv/web|shop|/srv/shop} default",
        "blog /ws/https-a/b /etc/blog.conf @3 [] "
        "{/own|blog|/ws/https-a/b} blog-default",
        "news /ws/https-a/docs /ws/https-a/config/obj.conf @5 [] "
        "{/srv/web|news|/ws/https-a/docs} default"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before any reading, because describe() expands it from within the callbacks.
    probe = c.probe;
    Every every;
    ASSERT_EQ(0u, readWith(c.read, c.xml, every.visitor()));
    EXPECT_EQ(c.taken, every.taken);
    // Requested by name, each one is taken with the same record.
    for (const std::string& record : every.taken) {
      const std::string name = record.substr(0, record.find(' '));
      SCOPED_TRACE(name);
      Chosen chosen(name.c_str());
      ASSERT_EQ(0u, readWith(c.read, c.xml, chosen.visitor()));
      // A name the reader never takes leaves this empty, so it fails here too.
      EXPECT_EQ(record, chosen.taken);
    }
  }
}

// A report stops a file when it likes, also between the two readings of a
// version 7 file.
TEST(EveryVirtualServer, TheVisitorMayStopAFile) {
  const std::string xml =
      "<server><virtual-server><name>a</name></virtual-server>"
      "<virtual-server><name>b</name></virtual-server></server>";
  for (TavServerXmlReader read : {tav_v6_read, tav_v7_read}) {
    std::vector<std::string> taken;
    TavVsVisitor v = {
        nullptr, [](void*, const TavVirtualServer&) { return true; },
        [](void* self, const TavVirtualServer& server, bool* stop) {
          // The name is copied, as the record ends with the call.
          static_cast<std::vector<std::string>*>(self)->push_back(server.name);
          *stop = true;
          return 0u;
        },
        &taken};
    v.every = true;
    if (read == tav_v6_read) {
      // One element per line, as the 6.x rules read them.
      const std::string lines =
          "<VSCLASS objectfile=\"o.conf\">\n<VS id=\"a\">\n</VS>\n"
          "<VS id=\"b\">\n</VS>\n";
      ASSERT_EQ(0u, readWith(read, lines, v));
    } else {
      ASSERT_EQ(0u, readWith(read, xml, v));
    }
    // "b" must not arrive, although the visitor wants every server.
    EXPECT_EQ(std::vector<std::string>{"a"}, taken);
  }
}

}  // namespace
