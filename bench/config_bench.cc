// The per-line work of the configuration readers: the keyword search and
// directive parsing of httpd.conf lines, the marker rules of server.xml
// lines, the object-file reader, and a whole httpd.conf scan per line.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "config_discovery.h"
#include "directive_parse.h"
#include "obj_conf_syntax.h"
#include "server_xml_v6.h"

namespace {

// The lines of one virtual host as the benchmark's generator writes them.
const char* const kHttpdLines[] = {
    "<VirtualHost *:80>",
    "    ServerName host00042.example.com",
    "    DocumentRoot /srv/www/host00042",
    "    ErrorLog /var/log/httpd/host00042-error.log",
    "    Alias /static/a1 /srv/static/host00042/a1",
    "</VirtualHost>",
};
// The keyword search of one line: every keyword the two passes look for,
// found in one scan.
void BM_HttpdKeywordSearch(benchmark::State& state) {
  char line[256];
  strcpy(line, kHttpdLines[state.range(0)]);
  for (auto _ : state) {
    TavLineKeywords found;
    tav_find_keywords(line, strlen(line), &found);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_HttpdKeywordSearch)->DenseRange(0, 5);

// An Alias line found and parsed into its two heap strings.
void BM_HttpdAliasLine(benchmark::State& state) {
  char line[256];
  for (auto _ : state) {
    strcpy(line, kHttpdLines[4]);
    TavLCPString* name = nullptr;
    TavLCPString* value = nullptr;
    if (getNameValue(tav_find_keyword(line, "Alias "), name, value) != 0)
      state.SkipWithError("no memory");
    delete name;
    delete value;
  }
}
BENCHMARK(BM_HttpdAliasLine);

// A whole httpd.conf of `hosts` virtual hosts (the wanted one last), read
// by the reader itself; the rate is lines per second.
void BM_HttpdScan(benchmark::State& state) {
  const int hosts = static_cast<int>(state.range(0));
  char path[] = "/tmp/micro_bench_httpd_XXXXXX";
  const int fd = mkstemp(path);
  FILE* file = fdopen(fd, "w");
  long lines = 0;
  for (int i = 0; i < hosts; ++i) {
    const char* name = i + 1 == hosts ? "wanted" : "other";
    fprintf(file, "<VirtualHost *:80>\n    ServerName %s%d.example.com\n", name,
            i);
    fprintf(file, "    DocumentRoot /srv/www/%d\n", i);
    fprintf(file, "    ErrorLog /var/log/httpd/%d-error.log\n", i);
    for (int a = 1; a <= 5; ++a)
      fprintf(file, "    Alias /static/a%d /srv/static/%d/a%d\n", a, i, a);
    fprintf(file, "</VirtualHost>\n");
    lines += 10;
  }
  fclose(file);
  const std::string wanted =
      "wanted" + std::to_string(hosts - 1) + ".example.com";
  for (auto _ : state) {
    TavAliasTable aliases;
    TavLCPString root;
    if (aliases.init(31, true) != 0 ||
        tav_apache_locate_server({path, "/tmp"}, wanted.c_str(), root,
                                 aliases) != 0)
      state.SkipWithError("the wanted host was not found");
  }
  unlink(path);
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_HttpdScan)->Arg(1000);

const char* const kServerXmlLines[] = {
    "  <VSCLASS id=\"class001\" objectfile=\"obj-001.conf\">",
    ("    <VS id=\"vs00042\" connections=\"ls1\" mime=\"mime1\" "
     "aclids=\"acl1\" urlhosts=\"vs00042.example.com\">"),
    "      <PROPERTY name=\"docroot\" value=\"/srv/web/vs00042\"/>",
    "      <USERDB id=\"default\"/>",
    "    </VS>",
};

void BM_ServerXmlLine(benchmark::State& state) {
  const char* line = kServerXmlLines[state.range(0)];
  TavVsScan scan("wanted");
  for (auto _ : state) benchmark::DoNotOptimize(tav_vs_scan_line(&scan, line));
}
BENCHMARK(BM_ServerXmlLine)->DenseRange(0, 4);

void BM_ObjectFileLine(benchmark::State& state) {
  // The reader of object files over one pfx2dir line at a time.
  std::string text = "<Object name=\"default\">\n";
  const int lines = 1000;
  for (int i = 0; i < lines; ++i) {
    text +=
        "NameTrans fn=\"pfx2dir\" from=\"/app/p00042\" "
        "dir=\"/srv/mapped/p00042\"\n";
  }
  text += "</Object>\n";
  for (auto _ : state) {
    FILE* file = fmemopen(&text[0], text.size(), "r");
    TavObjConfReader reader;
    reader.attach(file, "obj.conf");
    while (reader.next() != TavObjConfReader::kEnd) {
      benchmark::DoNotOptimize(reader.directive().param("dir"));
    }
    fclose(file);
  }
  state.SetItemsProcessed(state.iterations() * lines);
}
BENCHMARK(BM_ObjectFileLine);

}  // namespace
