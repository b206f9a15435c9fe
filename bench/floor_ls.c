/* The least work a listing can do: readdir, one fstatat per entry on the
 * directory's descriptor, one buffered line per entry with the same
 * escaping as the programs (markup as entities, controls and broken UTF-8
 * as U+FFFD). The yardstick the programs are measured against.
 *
 * usage: floor_ls DIRECTORY */
#define _GNU_SOURCE
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

static const char *const kEscape[128] = {
    ['&'] = "&amp;",   ['<'] = "&lt;",  ['>'] = "&gt;",   ['"'] = "&quot;",
    ['\''] = "&apos;", ['\t'] = "&#9;", ['\n'] = "&#10;", ['\r'] = "&#13;"};

/* Length of the UTF-8 sequence at s, or 0 when it is broken. */
static int sequence(const unsigned char *s) {
  int n = s[0] >= 0xF5   ? 0
          : s[0] >= 0xF0 ? 4
          : s[0] >= 0xE0 ? 3
          : s[0] >= 0xC2 ? 2
                         : 0;
  for (int i = 1; i < n; ++i)
    if ((s[i] & 0xC0) != 0x80) return 0;
  return n;
}

static void name(const unsigned char *s) {
  while (*s) {
    const unsigned char *run = s;
    while (*s >= 0x20 && *s < 0x80 && kEscape[*s] == NULL) ++s;
    fwrite_unlocked(run, 1, s - run, stdout);
    if (*s == 0) break;
    int n = *s >= 0x80 ? sequence(s) : 1;
    if (n > 1)
      fwrite_unlocked(s, 1, n, stdout);
    else if (n == 1 && kEscape[*s])
      fputs_unlocked(kEscape[*s], stdout);
    else
      fputs_unlocked("\xEF\xBF\xBD", stdout), n = 1;
    s += n;
  }
}

int main(int argc, char **argv) {
  static char out[1 << 16];
  setvbuf(stdout, out, _IOFBF, sizeof out);
  DIR *dir = argc == 2 ? opendir(argv[1]) : NULL;
  if (dir == NULL) return 2;
  const int fd = dirfd(dir);
  for (struct dirent *e; (e = readdir(dir)) != NULL;) {
    if (e->d_name[0] == '.') continue;
    struct stat st;
    if (fstatat(fd, e->d_name, &st, 0) != 0) continue;
    fputs_unlocked("<entry name=\"", stdout);
    name((const unsigned char *)e->d_name);
    fputs_unlocked(S_ISDIR(st.st_mode)      ? "\" type=\"directory\"/>\n"
                   : (st.st_mode & S_IXUSR) ? "\" type=\"executable\"/>\n"
                                            : "\" type=\"file\"/>\n",
                   stdout);
  }
  closedir(dir);
  return fflush(stdout) == 0 ? 0 : 1;
}
