/*
 * Writes the server report to standard output piece by piece: a label call starts a line, text
 * calls add the value, and tav_report_end closes it with the origin and the newline. A caller that
 * builds a line itself must keep that order. File names are cut by shortName against one directory
 * shared by the whole program, so it has to be set before the first line that names a file.
 */
#include "tav_server_report.h"

#include <stdio.h>
#include <string.h>

#include <kzsvc/kz_text_rules.h>

namespace {

// Wide enough for the longest label, "document root".
constexpr int kLabelWidth = 14;

const char* filesUnder = nullptr;

// `file` named from filesUnder when it lies below it.
const char* shortName(const char* file) {
  if (filesUnder == nullptr) return file;
  // Trailing slashes do not count: "/etc/apache2/" gives n = 12, and "/etc/apache2/sites/a.conf"
  // becomes "sites/a.conf". "/etc/apache20/x" stays whole, since its character 12 is '0' and not a
  // slash.
  size_t n = strlen(filesUnder);
  while (n > 1 && filesUnder[n - 1] == '/') --n;
  if (strncmp(file, filesUnder, n) != 0 || file[n] != '/') return file;
  while (file[n] == '/') ++n;
  // A path with nothing but slashes after the directory is returned whole, so the name shown is
  // not empty.
  return file[n] != 0 ? file + n : file;
}

struct MappingLines {
  const char* label;
  int depth;
};

uint32_t printMapping(void* context, const TavPrefixMapping& mapping,
                      bool* /*stop*/) {
  const MappingLines* lines = static_cast<const MappingLines*>(context);
  tav_report_mapping(lines->label, mapping, lines->depth);
  return 0;
}

}  // namespace

void tav_report_files_under(const char* directory) { filesUnder = directory; }

void tav_report_label(const char* text, int depth) {
  for (int i = 0; i < depth; ++i) fputs("  ", stdout);
  // Pads but does not cut: "document root" (13) gets one blank, while a label of 14 or more would
  // touch its value.
  printf("%-*s", kLabelWidth, text);
}

void tav_report_label_with(const char* label, const char* text, int depth) {
  for (int i = 0; i < depth; ++i) fputs("  ", stdout);
  // The indentation is left out of the width, so values line up with those of tav_report_label at
  // the same depth.
  int width = printf("%s ", label);
  kz_show_escaped(text, [&width](const char* piece, size_t length, bool) {
    fwrite(piece, 1, length, stdout);
    // Counts the bytes written after escaping: "on port" with "8080" makes 8 + 4 = 12, which
    // leaves two blanks.
    width += static_cast<int>(length);
  });
  // At least one blank between the label and the value.
  printf("%*s", width < kLabelWidth ? kLabelWidth - width : 1, "");
}

void tav_report_text(const char* text) {
  kz_show_escaped(text, [](const char* piece, size_t length, bool) {
    fwrite(piece, 1, length, stdout);
  });
}

void tav_report_quoted(const char* text) {
  putchar('"');
  tav_report_text(text);
  putchar('"');
}

void tav_report_file(const char* path) { tav_report_text(shortName(path)); }

void tav_report_end(TavOrigin origin) {
  if (origin.file != nullptr) {
    fputs(" [", stdout);
    tav_report_text(shortName(origin.file));
    if (origin.line != 0) printf(":%u", origin.line);
    putchar(']');
  }
  putchar('\n');
}

void tav_report_item(const char* name, const char* value, TavOrigin origin,
                     int depth) {
  tav_report_label(name, depth);
  tav_report_text(value);
  tav_report_end(origin);
}

void tav_report_mapping(const char* name, const TavPrefixMapping& mapping,
                        int depth) {
  tav_report_label(name, depth);
  tav_report_text(mapping.prefix->getData());
  fputs(" -> ", stdout);
  tav_report_text(mapping.directory->getData());
  tav_report_end(mapping.origin);
}

uint32_t tav_report_mappings(const TavMappingSource& source, const char* name,
                             int depth) {
  MappingLines lines = {name, depth};
  // The context lives on this stack frame, so it is valid only during the walk.
  return source.walk(source.state, {printMapping, &lines});
}

uint32_t tav_report_web_space(const TavWebSpace& space, TavOrigin rootOrigin,
                              const char* name, const char* rootNote) {
  tav_report_label("document root");
  tav_report_text(space.documentRoot);
  if (rootNote != nullptr) printf(" (%s)", rootNote);
  tav_report_end(rootOrigin);
  switch (space.match) {
    case TavPrefixMatch::kLongest:
      fputs(
          "  (a URL path under several of these is mapped by the "
          "longest)\n",
          stdout);
      break;
    case TavPrefixMatch::kFirst:
      fputs("  (a URL path under several of these is mapped by the first)\n",
            stdout);
      break;
  }
  return tav_report_mappings(space.mappings, name);
}

void tav_report_no_choice(const char* requested) {
  tav_report_quoted(requested);
  fputs(" selects no server.\n", stdout);
}

void tav_report_unusable(const char* why) {
  printf("  (it cannot be used: %s)\n", why);
}
