#include "config_discovery.h"

#include <string>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

#include "counting_allocator.h"
#include "test_files.h"

namespace {

// The result in one line: "rc root=R K=V K=V ..." with the aliases in the
// table's visiting order.
std::string serialize(uint32_t rc, const TavLCPString& root,
                      TavAliasTable& aliases) {
  std::string out = rc == 0                   ? "ok"
                    : rc == TAV_MSG_NOT_FOUND ? "notfound"
                                              : "rc";
  out += std::string(" root=") + root.getData();
  for (TavAliasTable::Iterator it = aliases.begin(); it != aliases.end(); it++)
    out += std::string(" ") + it.key()->getData() + "=" + it.value()->getData();
  return out;
}

std::string locate(const std::string& config, const char* requested) {
  TempTree tree;
  const std::string path = tree.file("httpd.conf", config);
  TavAliasTable aliases;
  EXPECT_EQ(aliases.init(kTavAliasBuckets, true), 0u);
  TavLCPString root;
  const uint32_t rc =
      locateServer({path.c_str(), tree.root().c_str()}, requested, root,
                   aliases);
  return serialize(rc, root, aliases);
}

// The main server is "localhost" throughout, a name that resolves at once;
// its document root is /main.
const std::string kMain = "ServerName localhost\nDocumentRoot /main\n";

struct Case {
  const char* what;
  std::string config;
  const char* requested;
  std::string expected;
};

void run(const Case* cases, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    SCOPED_TRACE(cases[i].what);
    EXPECT_EQ(locate(cases[i].config, cases[i].requested), cases[i].expected);
  }
}

TEST(LocateServer, SectionSelection) {
  const std::string shop80 =
      "<VirtualHost *:80>\nServerName shop\nDocumentRoot /srv/shop\n"
      "Alias /img/ /srv/img/\n</VirtualHost>\n";
  // clang-format off
  const Case cases[] = {
      {"port 80 is requested by name alone",
       kMain + "Alias /icons/ /usr/share/icons/\n" + shop80, "shop",
       "ok root=/srv/shop /icons=/usr/share/icons /img=/srv/img"},
      {"port 443 too",
       kMain + "<VirtualHost *:443>\nServerName shop\nDocumentRoot /s\n"
               "</VirtualHost>\n",
       "shop", "ok root=/s"},
      {"no port", kMain + "<VirtualHost shop>\nDocumentRoot /s\n</VirtualHost>\n",
       "shop", "ok root=/s"},
      {"another port must be named",
       kMain + "<VirtualHost *:8080>\nServerName shop\nDocumentRoot /s\n"
               "</VirtualHost>\n",
       "shop:8080", "ok root=/s"},
      {"and the bare name is not that section",
       kMain + "<VirtualHost *:8080>\nServerName shop\nDocumentRoot /s\n"
               "</VirtualHost>\n",
       "shop", "notfound root="},
      {"the last name line of a section decides",
       kMain + "<VirtualHost shop:8080>\nServerName blog\nDocumentRoot /s\n"
               "</VirtualHost>\n",
       "blog:8080", "ok root=/s"},
      {"so the section's own name no longer matches",
       kMain + "<VirtualHost shop:8080>\nServerName blog\nDocumentRoot /s\n"
               "</VirtualHost>\n",
       "shop:8080", "notfound root="},
      {"a numeric address leaves the name to ServerName, with its port",
       kMain + "<VirtualHost 10.0.0.1:8080>\nServerName shop\n"
               "DocumentRoot /s\n</VirtualHost>\n",
       "shop:8080", "ok root=/s"},
      {"an IPv6 address in brackets keeps its port",
       kMain + "<VirtualHost [2001:db8::1]:8443>\nServerName shop\n"
               "DocumentRoot /s\n</VirtualHost>\n",
       "shop:8443", "ok root=/s"},
      {"a matching section without DocumentRoot takes the main one",
       kMain + "<VirtualHost *:80>\nServerName shop\nAlias /a /b\n"
               "</VirtualHost>\n",
       "shop", "ok root=/main /a=/b"},
      {"an unmatched section before the match leaves no trace",
       kMain + "<VirtualHost *:8080>\nServerName blog\nDocumentRoot /blog\n"
               "Alias /b /blog-b\n</VirtualHost>\n"
               "<VirtualHost *>\nServerName shop\n</VirtualHost>\n",
       "shop", "ok root=/main"},
      {"two matching sections: the second root, both alias sets",
       kMain + "<VirtualHost *:80>\nServerName shop\nDocumentRoot /one\n"
               "Alias /a /dir-a\n</VirtualHost>\n"
               "<VirtualHost *:443>\nServerName shop\nDocumentRoot /two\n"
               "Alias /b /dir-b\n</VirtualHost>\n",
       "shop", "ok root=/two /a=/dir-a /b=/dir-b"},
      {"a ServerName outside the sections names no section",
       "DocumentRoot /main\n<VirtualHost 10.0.0.1:80>\nDocumentRoot /s\n"
       "</VirtualHost>\nServerName localhost\n",
       "localhost", "ok root=/main"},
  };
  // clang-format on
  run(cases, sizeof cases / sizeof cases[0]);
}

TEST(LocateServer, MainServerFallback) {
  const Case cases[] = {
      {"no section matches: the main server by its name",
       kMain + "Alias /x /dir-x\n<VirtualHost *:80>\nServerName shop\n"
               "DocumentRoot /s\nAlias /s /dir-s\n</VirtualHost>\n",
       "localhost", "ok root=/main /x=/dir-x"},
      {"a main server on another port must be named with it",
       "ServerName localhost:8080\nDocumentRoot /main\n", "localhost:8080",
       "ok root=/main"},
      {"and not without it", "ServerName localhost:8080\nDocumentRoot /main\n",
       "localhost", "notfound root="},
      {"a Port line sets the main port",
       "ServerName localhost\nPort 8081\nDocumentRoot /main\n",
       "localhost:8081", "ok root=/main"},
      {"a matching section left open counts for nothing",
       kMain + "<VirtualHost *:80>\nServerName localhost\n"
               "DocumentRoot /open\nAlias /o /dir-o\n",
       "localhost", "ok root=/main"},
      {"nor does it for a name the main server does not have",
       kMain + "<VirtualHost *:80>\nServerName shop\nDocumentRoot /open\n",
       "shop", "notfound root="},
      {"a main server without DocumentRoot is no server",
       "ServerName localhost\nAlias /x /dir-x\n", "localhost",
       "notfound root= /x=/dir-x"},
      {"nothing matches", kMain, "shop", "notfound root="},
  };
  run(cases, sizeof cases / sizeof cases[0]);
}

TEST(LocateServer, AliasLines) {
  // clang-format off
  const Case cases[] = {
      {"every line holding \"Alias \" adds, AliasMatch does not",
       kMain + "ScriptAlias /cgi-bin/ /srv/cgi/\nAliasMatch ^/m(.*) /srv/m$1\n"
               "Alias /only-prefix/\n",
       "localhost", "ok root=/main /cgi-bin=/srv/cgi"},
      {"a ServerAlias line names hosts and files no alias",
       kMain + "<VirtualHost *:80>\nServerName shop\nServerAlias www.shop shop2\n"
               "DocumentRoot /s\n</VirtualHost>\n",
       "shop", "ok root=/s"},
      {"comments add nothing, trailing blanks do not reach the value",
       kMain + "# Alias /c /d\nAlias /x/ /y/ # comment\n", "localhost",
       "ok root=/main /x=/y"},
      {"equal prefixes outside the sections: the later first",
       kMain + "Alias /a /one\nAlias /a /two\n", "localhost",
       "ok root=/main /a=/two /a=/one"},
      {"equal prefixes in a section: the earlier first after the hand-over",
       kMain + "<VirtualHost *:80>\nServerName shop\nAlias /a /one\n"
               "Alias /a /two\n</VirtualHost>\n",
       "shop", "ok root=/main /a=/one /a=/two"},
  };
  // clang-format on
  run(cases, sizeof cases / sizeof cases[0]);
}

TEST(LocateServer, KeywordsInAnyLetterCase) {
  const Case cases[] = {
      {"sections are closed whatever the case",
       kMain + "<virtualhost *:80>\nservername blog\ndocumentroot /blog\n"
               "alias /b /dir-b\n</VIRTUALHOST>\n"
               "<VirtualHOST *:80>\nSERVERNAME shop\nDocumentRoot /s\n"
               "ALIAS /a /dir-a\n</virtualHost>\n",
       "shop", "ok root=/s /a=/dir-a"},
  };
  run(cases, sizeof cases / sizeof cases[0]);
}

TEST(LocateServer, WholeLinesAndLineEndings) {
  const std::string pad(300, ' ');
  const std::string longComment =
      "#" + std::string(300, 'c') + " Alias /evil /evil\n";
  const Case cases[] = {
      {"a long comment line stays a comment", kMain + longComment, "localhost",
       "ok root=/main"},
      {"a long line keeps its keyword",
       kMain + "<VirtualHost *:80>\n" + pad + "ServerName shop\n" + pad +
           "DocumentRoot /s\n" + pad + "Alias /a /" + std::string(300, 'd') +
           "\n</VirtualHost>\n",
       "shop", "ok root=/s /a=/" + std::string(300, 'd')},
      {"CRLF line endings",
       "ServerName localhost\r\nDocumentRoot /main\r\n"
       "<VirtualHost *:8080>\r\nServerName shop\r\nDocumentRoot /s\r\n"
       "Alias /a/ \"/dir a/\"\r\n</VirtualHost>\r\n",
       "shop:8080", "ok root=/s /a=/dir a"},
  };
  run(cases, sizeof cases / sizeof cases[0]);
}

TEST(LocateServer, MissingFile) {
  TavAliasTable aliases;
  ASSERT_EQ(aliases.init(kTavAliasBuckets, true), 0u);
  TavLCPString root;
  EXPECT_EQ(
      locateServer({"/nonexistent/httpd.conf", "/nonexistent"}, "shop", root,
                   aliases),
      TAV_MSG_NOT_FOUND);
  EXPECT_EQ(root.getLen(), 0);
}

// Exhausted memory at every allocation of the aliases' strings, the section
// table and the entries of both tables: the result is complete or
// TAV_MSG_NO_MEMORY, and every string is released exactly once. The matching
// section holds more aliases than buckets, so chains form; two sections
// match, so the caller's table takes entries twice.
TEST(LocateServer, ExhaustedMemoryNeverLeaksOrReleasesTwice) {
  std::string config = kMain + "Alias /out1 /o1\n";
  config += "<VirtualHost *:80>\nServerName shop\nDocumentRoot /one\n";
  for (int i = 0; i < 40; ++i)
    config +=
        "Alias /a" + std::to_string(i) + " /dir" + std::to_string(i) + "\n";
  config +=
      "</VirtualHost>\n<VirtualHost *:80>\nServerName blog\n"
      "Alias /blog /blog\n</VirtualHost>\n"
      "<VirtualHost *:80>\nServerName shop\nAlias /a0 /again\n"
      "</VirtualHost>\nAlias /out2 /o2\n";
  TempTree tree;
  const std::string path = tree.file("httpd.conf", config);

  bool completed = false;
  for (int grant = 0; grant < 400 && !completed; ++grant) {
    SCOPED_TRACE(grant);
    CountingAllocator alloc;
    {
      TavAliasTable aliases(&alloc);
      ASSERT_EQ(aliases.init(kTavAliasBuckets, true), 0u);
      alloc.failAfter = grant;
      TavLCPString root;
      const uint32_t rc = locateServer({path.c_str(), tree.root().c_str()},
                                       "shop", root, aliases, &alloc);
      if (rc == 0) {
        completed = true;
        EXPECT_STREQ(root.getData(), "/main");
        EXPECT_EQ(aliases.size(), 43);
      } else {
        ASSERT_EQ(rc, TAV_MSG_NO_MEMORY);
      }
    }
    EXPECT_EQ(alloc.live(), 0);
    EXPECT_EQ(alloc.doubleFrees, 0);
  }
  EXPECT_TRUE(completed);
}

}  // namespace
