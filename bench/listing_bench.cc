// One listing entry: its XML line generated and written to a buffered
// stream, for names of the kinds a web space holds; once through the
// allocating generator, once as the listing writes it, in place in a large
// output buffer.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <benchmark/benchmark.h>

#include <kztav/kztav_proxy.h>

namespace {

const char* const kNames[] = {
    "index.html",                    // plain ASCII, the common case
    "annual-report-2024-final.pdf",  // a longer plain name
    "r&d <draft>.txt",               // markup to escape
    "caf\xC3\xA9-men\xC3\xBC.html",  // UTF-8 to validate
};

// A stream that discards what it is given, buffered as standard output is.
FILE* sink() {
  static FILE* file = [] {
    FILE* f = fopen("/dev/null", "w");
    static char buffer[1 << 16];
    setvbuf(f, buffer, _IOFBF, sizeof buffer);
    return f;
  }();
  return file;
}

void BM_GenerateXml(benchmark::State& state) {
  const char* name = kNames[state.range(0)];
  FILE* out = sink();
  for (auto _ : state) {
    char* xml = tav_ls_cmd_generate_xml(name, 3, 1);
    fputs(xml, out);
    putc('\n', out);
    free(xml);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GenerateXml)->DenseRange(0, 3);

void BM_WriteXmlInPlace(benchmark::State& state) {
  const char* name = kNames[state.range(0)];
  FILE* out = sink();
  static char buffer[1 << 16];
  size_t used = 0;
  for (auto _ : state) {
    const size_t length = strlen(name);
    const size_t room = tav_ls_cmd_xml_room(length);
    if (sizeof buffer - used < room) {
      fwrite(buffer, 1, used, out);
      used = 0;
    }
    used += tav_ls_cmd_write_xml(buffer + used, name, length, 3);
    buffer[used++] = '\n';
  }
  fwrite(buffer, 1, used, out);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_WriteXmlInPlace)->DenseRange(0, 3);

}  // namespace
