// --servers of both installed programs on the bundled examples: what it
// shows is what a listing uses. For every name a configuration answers
// to, the document root and the mappings that --servers NAME shows are
// held against listings of that server: the root lists the mappings
// directly under it (in the order shown) and its own entries, and each
// mapping lists its directory.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "examples.h"
#include "sandbox.h"

namespace {

// One line of a report: "  label         value [origin]".
struct Item {
  std::string label;
  std::string value;
  std::string origin;  // "" when none
};

// Items are the lines whose label column (14 wide, after the indentation)
// holds a label; headings and notes are not items.
std::vector<Item> items(const std::string& report) {
  std::vector<Item> out;
  for (const std::string& line : lines(report)) {
    const size_t indent = line.find_first_not_of(' ');
    if (indent == 0 || indent == std::string::npos || line[indent] == '(' ||
        line.size() < indent + 14) {
      continue;
    }
    Item item;
    item.label = line.substr(indent, 14);
    item.label.erase(item.label.find_last_not_of(' ') + 1);
    item.value = line.substr(indent + 14);
    const size_t open = item.value.rfind(" [");
    if (!item.value.empty() && item.value.back() == ']' &&
        open != std::string::npos) {
      item.origin = item.value.substr(open + 2, item.value.size() - open - 3);
      item.value.erase(open);
    }
    out.push_back(item);
  }
  return out;
}

// What a listing of `dir` shows of its own entries, read from the file
// system: names not starting with ".", by kind.
std::vector<std::string> entries(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return out;
  while (dirent* e = readdir(d)) {
    const std::string name = e->d_name;
    if (name[0] == '.') continue;
    struct stat st;
    if (stat((dir + "/" + name).c_str(), &st) != 0) continue;
    out.push_back(S_ISDIR(st.st_mode)           ? dirLine(name)
                  : (st.st_mode & S_IXUSR) != 0 ? execLine(name)
                                                : fileLine(name));
  }
  closedir(d);
  return sorted(out);
}

// `prefix` lies directly below the URL directory `dir` ("/" the root):
// the name it adds there, else "".
std::string childOf(const std::string& dir, std::string prefix) {
  if (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
  const std::string base = dir == "/" ? "/" : dir + "/";
  if (prefix.compare(0, base.size(), base) != 0) return "";
  const std::string rest = prefix.substr(base.size());
  return rest.find('/') == std::string::npos ? rest : "";
}

bool takes(const std::string& prefix, const std::string& path) {
  return path.compare(0, prefix.size(), prefix) == 0 &&
         (path.size() == prefix.size() || path[prefix.size()] == '/');
}

// --servers NAME, and listings of the server it shows: the root, each
// mapping, and the URL directory each nested mapping lies in.
void expectListingsAgree(const Sandbox& box, const std::string& program,
                         const std::string& name) {
  SCOPED_TRACE(program + " --servers " + name);
  const RunResult report = box.run(program, {"--servers", name});
  ASSERT_EQ(0, report.status) << report.err << box.log();
  ASSERT_EQ(0u, report.out.find("\"" + name + "\" selects the ")) << report.out;
  std::string root;
  std::vector<std::pair<std::string, std::string>> mappings;
  for (const Item& item : items(report.out)) {
    if (item.label == "document root") root = item.value;
    if (item.label != "alias" && item.label != "prefix") continue;
    const size_t arrow = item.value.find(" -> ");
    ASSERT_NE(std::string::npos, arrow) << item.value;
    // Every mapping shows where it was written.
    EXPECT_NE("", item.origin) << item.value;
    mappings.push_back(
        {item.value.substr(0, arrow), item.value.substr(arrow + 4)});
  }
  ASSERT_NE("", root) << report.out;

  std::vector<std::string> urlDirs = {"/"};
  for (const auto& m : mappings) {
    urlDirs.push_back(m.first);
    const std::string parent = m.first.substr(0, m.first.rfind('/'));
    if (!parent.empty()) urlDirs.push_back(parent);
  }
  for (const std::string& url : urlDirs) {
    SCOPED_TRACE("URL path " + url);
    // The directory listed: the mapping that is the URL path itself, else
    // the document root's. The examples have no mapping inside another, so
    // no rule among several is needed to tell.
    std::string listed = url == "/" ? root : root + url;
    for (const auto& m : mappings) {
      if (!takes(m.first, url)) continue;
      ASSERT_EQ(url, m.first) << "a mapping inside another";
      listed = m.second;
    }
    std::vector<std::string> children;
    for (const auto& m : mappings) {
      const std::string child = childOf(url, m.first);
      if (!child.empty()) children.push_back(dirLine(child));
    }
    const RunResult r =
        box.run(program, {url == "/" ? root : root + url, name});
    EXPECT_EQ(0, r.status) << r.err << box.log();
    const std::vector<std::string> out = lines(r.out);
    ASSERT_GE(out.size(), children.size()) << r.out;
    EXPECT_EQ(children, std::vector<std::string>(
                            out.begin(), out.begin() + children.size()));
    EXPECT_EQ(entries(listed), sorted(std::vector<std::string>(
                                   out.begin() + children.size(), out.end())));
  }
}

// The names each server of an Apache --servers report answers to, with
// the document root it shows: its own, or the main server's for a section
// without one. A note after a name ("(the main server's name)", ", on
// every port") is not part of it; the main server's name where a section
// serves it is labelled "name", not "answers to".
std::vector<std::pair<std::string, std::string>> rootsByName(
    const std::string& report) {
  struct Block {
    std::vector<std::string> names;
    std::string root;
    bool main = false;
  };
  std::vector<Block> blocks;
  for (const std::string& line : lines(report)) {
    if (!line.empty() && line[0] != ' ') {
      blocks.push_back({});
      blocks.back().main = line.rfind("main server", 0) == 0;
    }
    if (blocks.empty()) continue;
    for (const Item& item : items(line + "\n")) {
      if (item.label == "answers to") {
        const std::string& v = item.value;
        blocks.back().names.push_back(v.substr(0, v.find_first_of(" ,")));
      }
      if (item.label == "document root") {
        const std::string& v = item.value;
        blocks.back().root = v.substr(0, v.find(" (built-in)"));
      }
    }
  }
  std::string mainRoot;
  for (const Block& b : blocks)
    if (b.main) mainRoot = b.root;
  std::vector<std::pair<std::string, std::string>> out;
  for (const Block& b : blocks) {
    for (const std::string& name : b.names) {
      out.push_back(
          {name, b.root == "the main server's (below)" ? mainRoot : b.root});
    }
  }
  return out;
}

class ServersReport : public testing::Test {
 protected:
  Sandbox box_;
};

TEST_F(ServersReport, ApacheExamplesAgreeWithTheirListings) {
  const std::string ex = copyExample(box_, "apache",
                                     {"server", "debian", "rhel", "htdocs",
                                      "shop", "blog", "secure", "shared"});
  const struct {
    const char* installDir;
    std::vector<std::string> names;    // every name a server answers to
    std::vector<std::string> spelled;  // other ways to ask for one
    std::vector<std::string> unknown;  // names that select none
  } cases[] = {
      // The main server's name goes to shop on port 80; the main server
      // answers on its own port.
      {"server",
       {"localhost:8000", "shop", "blog:8080", "secure"},
       {"localhost", "localhost:8080", "SHOP", "Blog:8080"},
       {"blog", "nobody"}},
      // 000-default answers to the main server's name; secure is in
      // <IfModule mod_ssl.c>, and only in sites-available.
      {"debian",
       {"localhost", "shop", "www.shop", "shop.example.org", "blog"},
       {"LocalHost", "WWW.Shop"},
       {"secure", "cgi-bin"}},
      {"rhel", {"localhost", "blog:8080"}, {"LOCALHOST"}, {"blog"}},
  };
  box_.install(nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installDir);
    box_.writeFile("prefix/etc/quorvel.conf",
                   Sandbox::conf(ex + "/" + c.installDir));
    const RunResult all = box_.run("tav_apache_ls", {"--servers"});
    ASSERT_EQ(0, all.status) << all.err << box_.log();
    // Each name of the full report selects a server with its root.
    std::vector<std::string> shown;
    for (const auto& nameRoot : rootsByName(all.out)) {
      shown.push_back(nameRoot.first);
      if (nameRoot.first == "shop.example.*") continue;  // a pattern
      SCOPED_TRACE(nameRoot.first);
      const RunResult one =
          box_.run("tav_apache_ls", {"--servers", nameRoot.first});
      EXPECT_EQ(0, one.status) << one.out;
      std::string root;
      for (const Item& item : items(one.out))
        if (item.label == "document root") root = item.value;
      EXPECT_EQ(nameRoot.second, root) << one.out;
    }
    for (const std::string& name : c.names) {
      if (name == "shop.example.org") continue;  // matches a pattern shown
      EXPECT_NE(shown.end(), std::find(shown.begin(), shown.end(), name))
          << name << "\n"
          << all.out;
    }
    for (const std::string& name : c.names)
      expectListingsAgree(box_, "tav_apache_ls", name);
    for (const std::string& name : c.spelled)
      expectListingsAgree(box_, "tav_apache_ls", name);
    for (const std::string& name : c.unknown) {
      SCOPED_TRACE(name);
      const RunResult none = box_.run("tav_apache_ls", {"--servers", name});
      EXPECT_EQ(2, none.status);
      EXPECT_EQ("\"" + name + "\" selects no server.\n", none.out);
      EXPECT_EQ(2, box_.run("tav_apache_ls", {ex + "/htdocs", name}).status);
    }
  }
}

TEST_F(ServersReport, IplanetExampleAgreesWithItsListings) {
  const std::string ex =
      copyExample(box_, "iplanet", {"install", "web", "mapped"});
  box_.install(Sandbox::conf(ex + "/install").c_str());
  const RunResult all = box_.run("tav_iplanet_ls", {"--servers"});
  ASSERT_EQ(0, all.status) << all.err;
  // Every instance and every virtual server, with its hosts.
  const std::vector<std::string> shownLines = {
      "instance https-shop (6.x) [https-shop/config/server.xml]",
      "instance https-admin (6.x)", "instance https-store (version 7)",
      "virtual server \"blog\" [https-shop/config/server.xml:20]",
      "hosts         store.example, www[0-9].store.(com|org), "
      "*.store.example",
      // Where each document root comes from: the object file's line.
      "document root " + ex + "/web/blog [https-shop/config/obj.conf:7]",
      "not reached   /archive -> " + ex +
          "/mapped/icons [https-shop/config/obj.conf:9]",
      "5 virtual servers in 3 instances."};
  for (const std::string& shown : shownLines) {
    EXPECT_TRUE(contains(all.out, shown)) << shown << "\n" << all.out;
  }
  std::vector<std::string> names;
  for (const std::string& line : lines(all.out)) {
    const std::string mark = "  virtual server \"";
    if (line.compare(0, mark.size(), mark) == 0)
      names.push_back(
          line.substr(mark.size(), line.find('"', mark.size()) - mark.size()));
  }
  EXPECT_EQ(sorted({"shop", "blog", "admin", "store", "news"}), sorted(names));
  // Each by its name, and by a host name in another letter case, and one
  // a host's expression matches.
  names.push_back("WWW.Store.Example");
  names.push_back("www7.store.com");
  for (const std::string& name : names)
    expectListingsAgree(box_, "tav_iplanet_ls", name);

  const RunResult host =
      box_.run("tav_iplanet_ls", {"--servers", "WWW.Store.Example"});
  EXPECT_TRUE(contains(host.out, "selects the virtual server \"store\""));
  EXPECT_TRUE(contains(host.out, "layout        version 7"));
  const RunResult none = box_.run("tav_iplanet_ls", {"--servers", "nosuch"});
  EXPECT_EQ(2, none.status);
  EXPECT_EQ("\"nosuch\" selects no server.\n", none.out);
  for (const char* name : {"store", "news", "admin", "shop", "blog"})
    EXPECT_TRUE(contains(none.err, name)) << none.err;
  EXPECT_TRUE(contains(none.err, "Virtual servers: ")) << none.err;
}

// What Apache would do, told by the Apache report: where sections listen,
// the main server's name under a section without one, which section
// serves the main server's name on each port, the built-in document root,
// the aliases Apache never reaches, and why a name selects its server.
TEST_F(ServersReport, ApacheTellsWhatApacheWouldDo) {
  box_.writeFile("web/index.html", "x");
  // "@" stands for the web directory.
  box_.writeFile("srv/httpd.conf",
                 replaceAll("ServerName localhost\n"
                            "Alias /a @\n"
                            "Alias /a/b @\n"
                            "<VirtualHost *:80>\n"
                            "DocumentRoot @\n"
                            "Alias /s @\n"
                            "Alias /s/t @\n"
                            "</VirtualHost>\n"
                            "<VirtualHost *:8080 10.0.0.1:*>\n"
                            "ServerName blog\n"
                            "</VirtualHost>\n",
                            "@", box_.path("web")));
  box_.install(Sandbox::conf(box_.path("srv")).c_str());
  const RunResult all = box_.run("tav_apache_ls", {"--servers"});
  ASSERT_EQ(0, all.status) << all.err << box_.log();
  for (const char* line :
       {"  listens on    port 80\n",
        "  answers to    localhost (the main server's name)\n",
        "  warning       Apache never reaches the alias /s/t: the earlier "
        "alias /s takes its prefix [httpd.conf:7]\n",
        "  listens on    every port\n",
        "  answers to    blog, on every port [httpd.conf:10]\n",
        "  name          localhost [httpd.conf:1]\n",
        "  on port 80    the virtual host that answers to it [httpd.conf:4]\n",
        "  other ports   the first virtual host listening there "
        "[httpd.conf:9]\n",
        "  warning       Apache never reaches the alias /a/b: the earlier "
        "alias /a takes its prefix [httpd.conf:3]\n"}) {
    EXPECT_TRUE(contains(all.out, line)) << line << all.out;
  }
  EXPECT_TRUE(contains(
      all.out, "  document root " + box_.path("srv") + "/htdocs (built-in)\n"))
      << all.out;
  const struct {
    const char* name;
    const char* why;
  } choices[] = {
      {"LOCALHOST",
       "  (it has no name of its own and answers to the main server's "
       "name)\n"},
      {"localhost:8080",
       "  (no section answers to the main server's name on its port: the "
       "first listening there serves it)\n"},
  };
  for (const auto& c : choices) {
    SCOPED_TRACE(c.name);
    const RunResult one = box_.run("tav_apache_ls", {"--servers", c.name});
    EXPECT_EQ(0, one.status) << one.out;
    EXPECT_TRUE(contains(one.out, c.why)) << one.out;
  }
}

// The report is made like a listing's run: its failures have their
// records, a name is compared exactly, and nothing else is an option.
TEST_F(ServersReport, FailuresAndTheCommandLine) {
  box_.install(Sandbox::conf(box_.path("nowhere")).c_str());
  for (const char* program : kPrograms) {
    SCOPED_TRACE(program);
    const RunResult all = box_.run(program, {"--servers"});
    EXPECT_EQ(2, all.status);
    // The Apache tool says so in the log (that its main file cannot be
    // opened, and which names were tried), the iPlanet tool on standard
    // error, once.
    const bool apache = std::string(program) == "tav_apache_ls";
    const std::string record = apache ? box_.log() : all.err;
    EXPECT_EQ(apache ? 2u : 1u, lines(record).size()) << record;
    EXPECT_TRUE(contains(record, box_.path("nowhere"))) << record;
    // Three arguments are a listing's, whose path "--servers" is a usage
    // error; four are one too.
    EXPECT_EQ(1, box_.run(program, {"--servers", "a", "b", "c"}).status);
  }
}

}  // namespace
