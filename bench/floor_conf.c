/* The least work a configuration scan can do: read the file once with
 * getline and find the keywords of each line in one pass over it (in any
 * letter case, anywhere in the line), following the <VirtualHost> sections
 * to the last one whose ServerName is the requested name. Prints that
 * section's document root.
 *
 * usage: floor_conf HTTPD.CONF SERVER-NAME */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

enum { kNone, kOpen, kClose, kName, kRoot, kAlias, kPort };
static const struct {
  const char *text;
  size_t length;
} kKeys[] = {[kOpen] = {"<virtualhost ", 13}, [kClose] = {"</virtualhost>", 14},
             [kName] = {"servername ", 11},   [kRoot] = {"documentroot ", 13},
             [kAlias] = {"alias ", 6},        [kPort] = {"port", 4}};

/* The first keyword in the line, and where its value starts. */
static int keyword(const char *line, const char **value) {
  for (const char *p = line; *p; ++p) {
    int k;
    switch (*p | 0x20) {
      case '<': k = p[1] == '/' ? kClose : kOpen; break;
      case 's': k = kName; break;
      case 'd': k = kRoot; break;
      case 'a': k = kAlias; break;
      case 'p': k = kPort; break;
      default: continue;
    }
    if (strncasecmp(p, kKeys[k].text, kKeys[k].length) == 0) {
      *value = p + kKeys[k].length;
      return k;
    }
  }
  return kNone;
}

int main(int argc, char **argv) {
  FILE *file = argc == 3 ? fopen(argv[1], "r") : NULL;
  if (file == NULL) return 2;
  const size_t wanted = strlen(argv[2]);
  char *line = NULL, root[4096] = "", found[4096] = "";
  size_t capacity = 0;
  int matched = 0;
  while (getline(&line, &capacity, file) > 0) {
    const char *value;
    switch (keyword(line, &value)) {
      case kOpen:
        matched = 0;
        root[0] = 0;
        break;
      case kName:
        value += strspn(value, " \t");
        matched = strncmp(value, argv[2], wanted) == 0 &&
                  strchr(" \t\r\n:", value[wanted] ? value[wanted] : ' ');
        break;
      case kRoot:
        value += strspn(value, " \t");
        snprintf(root, sizeof root, "%.*s", (int)strcspn(value, " \t\r\n"),
                 value);
        break;
      case kClose:
        if (matched) strcpy(found, root);
        break;
    }
  }
  free(line);
  fclose(file);
  puts(found);
  return found[0] != 0 ? 0 : 2;
}
