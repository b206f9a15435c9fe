#include "directive_parse.h"

#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <kzsvc/tav_messages.h>

#include "counting_allocator.h"

namespace {

// A writable copy of a line, as the readers hand it over.
struct Line {
  explicit Line(const std::string& text) : buf(text.begin(), text.end()) {
    buf.push_back(0);
  }
  char* data() { return buf.data(); }
  std::vector<char> buf;
};

std::string show(const char* p) { return p == nullptr ? "(null)" : p; }

TEST(FindKeyword, IgnoresAsciiLetterCaseOnly) {
  struct Case {
    const char* line;
    const char* keyword;
    int at;  // -1: not found
  } cases[] = {
      {"<VirtualHost *:80>", "<VirtualHost ", 0},
      {"<virtualhost *:80>", "<VirtualHost ", 0},
      {"  </VIRTUALHOST>", "</VirtualHost>", 2},
      {"\tserverNAME shop", "ServerName ", 1},
      // A tab ends a keyword like a blank does.
      {"DocumentRoot\t/srv/www", "DocumentRoot ", 0},
      {"Alias\t/x /y", "Alias ", 0},
      {"ScriptAlias /cgi-bin/ /srv/cgi/", "Alias ", 6},
      {"ServerAlias www.shop shop2", "Alias ", 6},
      {"AliasMatch ^/x /y", "Alias ", -1},
      {"DocumentRootX /x", "DocumentRoot ", -1},
      {"Docu", "DocumentRoot ", -1},
      {"AAlias /x /y", "Alias ", 1},
      // Only ASCII letters fold: "\xc3\x84" (A with diaeresis) is not "a".
      {"\xc3\x84lias /x /y", "Alias ", -1},
      {"", "Alias ", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Line line(c.line);
    char* found = tav_find_keyword(line.data(), c.keyword);
    if (c.at < 0) {
      EXPECT_EQ(found, nullptr);
    } else {
      EXPECT_EQ(found, line.data() + c.at);
    }
  }
}

// The one-scan search finds each keyword where tav_find_keyword finds it.
TEST(FindKeywords, AgreeWithFindKeyword) {
  const char* const keywords[kTavKeywordCount] = {
      "<VirtualHost ", "</VirtualHost>", "ServerName ", "DocumentRoot ",
      "Alias "};
  const char* const lines[] = {
      "<VirtualHost *:80>",
      "  </virtualHOST>  <VirtualHost\tx>",
      "ServerAlias a b Alias /x /y",
      "ScriptAlias /cgi-bin/ /srv/cgi/",
      "AliasMatch ^/x /y",
      "DocumentRoot /s </VirtualHost> ServerName x DocumentRoot /t",
      "x<VirtualHost </VirtualHost",
      "Alias\t/x\t/y",
      "servername\tshop documentROOT\t/s",
      "alias",
      "    ",
      "",
      "tt t <virtualhost\t",
      // Past the first sixteen bytes, and across their boundary.
      "0123456789abc Alias x",
      "0123456789 <VirtualHost *> ServerName a alias b",
      "                ServerName\tx </VirtualHost>",
  };
  for (const char* text : lines) {
    SCOPED_TRACE(text);
    Line line(text);
    TavLineKeywords found;
    tav_find_keywords(line.data(), strlen(text), &found);
    for (int k = 0; k < kTavKeywordCount; ++k) {
      SCOPED_TRACE(keywords[k]);
      EXPECT_EQ(tav_find_keyword(line.data(), keywords[k]), found.at[k]);
    }
  }
}

TEST(GetServerNameAndPort, NamesAndPorts) {
  struct Case {
    const char* text;
    const char* name;  // null: no name
    const char* port;  // null: no port
  } cases[] = {
      // "*" and "_default_" are every address, no name; their port counts.
      {"<VirtualHost *:8080>", nullptr, "8080"},
      {"<VirtualHost *>", nullptr, nullptr},
      {"<VirtualHost _default_:443>", nullptr, "443"},
      {"ServerName shop", "shop", nullptr},
      {"ServerName shop\n", "shop", nullptr},
      {"ServerName   shop.example.com:8443\n", "shop.example.com", "8443"},
      // An IPv4 address names no host, but its port counts; a name that
      // begins with a digit is a name.
      {"<VirtualHost 192.168.1.10:443>", nullptr, "443"},
      {"<VirtualHost 10.0.0.1>", nullptr, nullptr},
      {"ServerName 1.example.com", "1.example.com", nullptr},
      {"<VirtualHost 1.example.com:8080>", "1.example.com", "8080"},
      // Quoted, with a scheme: as the server reads them.
      {"ServerName \"shop.example.com\"", "shop.example.com", nullptr},
      {"ServerName https://shop.example.com:443", "shop.example.com", "443"},
      // A port "*" is every port: none of its own.
      {"<VirtualHost 10.7.0.1:*>", nullptr, nullptr},
      {"<VirtualHost vhost3:*>", "vhost3", nullptr},
      // The colon goes even when no port follows it.
      {"ServerName shop:", "shop", nullptr},
      {"<VirtualHost shop >", "shop", nullptr},
      // Each word an address; the first names the section.
      {"<VirtualHost shop blog>", "shop", nullptr},
      {"<VirtualHost :80>", nullptr, nullptr},
      {"ServerName   \n", nullptr, nullptr},
      {"ServerName", nullptr, nullptr},
      {"<VirtualHost >", nullptr, nullptr},
      // A port ends at its first white space: CRLF files, a second address.
      {"<VirtualHost shop:8080 >", "shop", "8080"},
      {"ServerName shop:8080\r\n", "shop", "8080"},
      {"ServerName shop\r\n", "shop", nullptr},
      {"<VirtualHost *:443 [::]:443>", nullptr, "443"},
      {"<VirtualHost shop:80 blog:8080>", "shop", "80"},
      // Nothing but white space after the colon is no port.
      {"ServerName shop: \r\n", "shop", nullptr},
      // Quoted, a port still ends at its first white space.
      {"ServerName \"shop:8080 x\"", "shop", "8080"},
      {"ServerName \"shop:\tx\"", "shop", nullptr},
      // IPv6 addresses in brackets: not split inside, no name.
      {"<VirtualHost [2001:db8::1]:443>", nullptr, "443"},
      {"<VirtualHost [::1]>", nullptr, nullptr},
      {"ServerName [::1]:8080\r\n", nullptr, "8080"},
      {"<VirtualHost [::1]:8080 [::2]:8081>", nullptr, "8080"},
      {"<VirtualHost [::1>", nullptr, nullptr},
      // A tab after the keyword separates like a blank.
      {"ServerName\tshop", "shop", nullptr},
      {"<VirtualHost\tshop:8080>", "shop", "8080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Line line(c.text);
    char* port = nullptr;
    EXPECT_EQ(show(getServerNameAndPort(line.data(), &port)), show(c.name));
    EXPECT_EQ(show(port), show(c.port));
  }
}

TEST(GetServerNameAndPort, PortParameterUntouchedWithoutPortAndMayBeNull) {
  char sentinel[] = "x";
  Line noPort("ServerName shop");
  char* port = sentinel;
  EXPECT_EQ(show(getServerNameAndPort(noPort.data(), &port)), "shop");
  EXPECT_EQ(port, sentinel);

  Line withPort("<VirtualHost shop:8080>");
  EXPECT_EQ(show(getServerNameAndPort(withPort.data(), nullptr)), "shop");
}

TEST(GetServerPort, FirstWordFollowedByNumber) {
  struct Case {
    const char* text;
    const char* port;
  } cases[] = {
      {"Port 8080", "8080"},
      {"Port 8080\n", "8080"},
      {"Port any", nullptr},
      // The first blank of the line ends the keyword, so an indented line
      // has only white space or the keyword after it.
      {"  Port 8080", nullptr},
      {"Port   ", nullptr},
      {"Port", nullptr},
      {"SSLPort 443", "443"},
      // The port ends at its first white space.
      {"Port 8080\r\n", "8080"},
      {"Port 8080 extra", "8080"},
      {"Port 80x", "80x"},
      {"Port\t8080", "8080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Line line(c.text);
    EXPECT_EQ(show(getServerPort(line.data())), show(c.port));
  }
}

// "name=value", or "none" when the line holds no pair.
std::string aliasPair(const std::string& text) {
  Line line(text);
  TavLCPString* name = reinterpret_cast<TavLCPString*>(1);
  TavLCPString* value = reinterpret_cast<TavLCPString*>(1);
  EXPECT_EQ(getNameValue(line.data(), name, value), 0u);
  EXPECT_EQ(name == nullptr, value == nullptr);
  if (name == nullptr || value == nullptr) return "none";
  std::string out = std::string(name->getData()) + "=" + value->getData();
  delete name;
  delete value;
  return out;
}

TEST(GetNameValue, Pairs) {
  struct Case {
    const char* text;
    const char* pair;
  } cases[] = {
      {"Alias /icons/ \"/usr/share/icons/\"", "/icons=/usr/share/icons"},
      {"Alias /icons /usr/share/icons\n", "/icons=/usr/share/icons"},
      {"Alias   /icons/   /usr/share/icons/", "/icons=/usr/share/icons"},
      // A quoted prefix is taken whole and unquoted, like the directory;
      // blanks, tabs and "#" inside quotes belong to the word.
      {"Alias \"/icons/\" /x", "/icons=/x"},
      {"Alias \"/my docs/\" \"/srv/my docs # 1/\"",
       "/my docs=/srv/my docs # 1"},
      {"Alias \"/a\"\"/b\"", "/a=/b"},
      {"Alias \"/x /y", "none"},
      // Words as the server splits them: single quotes, escapes.
      {"Alias '/my docs/' /x", "/my docs=/x"},
      {"Alias \"/a\\\"b/\" /x", "/a\"b=/x"},
      {"Alias '/x /y", "none"},
      {"Alias /icons/", "none"},
      {"Alias /icons/   \n", "none"},
      // A tab separates the two arguments like a blank.
      {"Alias /icons/\t/usr/share/icons", "/icons=/usr/share/icons"},
      {"Alias\t/icons/\t\t\"/usr/share/icons/\"", "/icons=/usr/share/icons"},
      {"Alias    ", "none"},
      {"Alias", "none"},
      {"Alias / /var/www/", "=/var/www"},
      // The directory "/" is the root directory; a relative one is handed
      // out as written (the reader resolves it).
      {"Alias /sys /", "/sys=/"},
      {"Alias /sys/ \"/\"", "/sys=/"},
      {"Alias /rel rel/dir/", "/rel=rel/dir"},
      {"Alias /a// /b//", "/a/=/b/"},
      {"Alias /x /my dir", "/x=/my dir"},
      {"Alias /x\t/y /z", "/x=/y /z"},
      // Text after a quoted directory is not part of it.
      {"Alias /x \"/a\" \"/b\"", "/x=/a"},
      {"Alias /x \"/y", "/x=/y"},
      {"Alias /x \"", "/x="},
      // Trailing white space and a carriage return are not part of the
      // value, quoted or not, so CRLF files map.
      {"Alias /x/ /y/   ", "/x=/y"},
      {"Alias /x /y\r\n", "/x=/y"},
      {"Alias /x/ \"/y z/\" \t\r\n", "/x=/y z"},
      {"Alias /x/ /y/ \r", "/x=/y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(aliasPair(c.text), c.pair);
  }
}

TEST(GetNameValue, LongValueBeyondTheInlineBuffer) {
  const std::string dir = "/" + std::string(400, 'd');
  EXPECT_EQ(aliasPair("Alias /long/ " + dir + "/\n"), "/long=" + dir);
}

// Every allocation that can fail is tried; nothing is left behind and both
// outputs are null whenever the result is not 0.
TEST(GetNameValue, ExhaustedMemoryLeavesNothing) {
  for (const std::string& value : {std::string("/y"), std::string(300, 'v')}) {
    const std::string text = "Alias /x " + value;
    bool succeeded = false;
    for (int grant = 0; grant < 8 && !succeeded; ++grant) {
      SCOPED_TRACE(grant);
      CountingAllocator alloc;
      alloc.failAfter = grant;
      Line line(text);
      TavLCPString* name;
      TavLCPString* val;
      const uint32_t rc = getNameValue(line.data(), name, val, &alloc);
      if (rc == 0) {
        succeeded = true;
        ASSERT_NE(name, nullptr);
        ASSERT_NE(val, nullptr);
        EXPECT_STREQ(val->getData(), value.c_str());
        delete name;
        delete val;
      } else {
        EXPECT_EQ(rc, TAV_MSG_NO_MEMORY);
        EXPECT_EQ(name, nullptr);
        EXPECT_EQ(val, nullptr);
      }
      EXPECT_EQ(alloc.live(), 0);
      EXPECT_EQ(alloc.doubleFrees, 0);
    }
    EXPECT_TRUE(succeeded);
  }
}

TEST(GetAbsPath, AbsoluteDirectories) {
  struct Case {
    const char* text;
    const char* path;
  } cases[] = {
      {"DocumentRoot /var/www/html/", "/var/www/html"},
      {"DocumentRoot \"/var/www/html/\"", "/var/www/html"},
      {"DocumentRoot /var/www/html\n", "/var/www/html"},
      {"DocumentRoot /srv/www\r\n", "/srv/www"},
      {"DocumentRoot /srv/www   ", "/srv/www"},
      {"DocumentRoot \"/srv/www\" trailing", "/srv/www"},
      // "/" is the root directory.
      {"DocumentRoot /", "/"},
      {"DocumentRoot \"/\"", "/"},
      // Quoted: taken whole, blanks, tabs and "#" included.
      {"DocumentRoot \"/var/my www\"", "/var/my www"},
      {"DocumentRoot \"/var/a\tb#c/\"", "/var/a\tb#c"},
      {"DocumentRoot\t/srv/www", "/srv/www"},
      // Unquoted, a second word makes the line no DocumentRoot.
      {"DocumentRoot /var/a\tb", nullptr},
      {"DocumentRoot /var/my www", nullptr},
      {"DocumentRoot \"/var/www", nullptr},
      {"DocumentRoot \"\"", nullptr},
      // Relative directories come back as written, never from their first
      // "/" on.
      {"DocumentRoot htdocs", "htdocs"},
      {"DocumentRoot \"htdocs\"", "htdocs"},
      {"DocumentRoot \"relative/etc/\"", "relative/etc"},
      {"DocumentRoot ", nullptr},
      {"DocumentRoot", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Line line(c.text);
    EXPECT_EQ(show(getAbsPath(line.data())), show(c.path));
  }
}

}  // namespace
