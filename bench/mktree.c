/* Fills an empty directory with N entries for the listing benchmark: 1% are
 * directories, 10% owner-executable files, the rest plain files; every 50th
 * name needs an entity and every 20th is non-ASCII UTF-8, so the escaping
 * and validation paths are taken as in a real web space.
 *
 * usage: mktree DIRECTORY N */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv) {
  if (argc != 3 || chdir(argv[1]) != 0) return 2;
  const long n = atol(argv[2]);
  for (long i = 0; i < n; ++i) {
    char name[64];
    if (i % 100 == 0) {
      snprintf(name, sizeof name, "dir-%07ld", i);
      if (mkdir(name, 0755) != 0) return 1;
      continue;
    }
    mode_t mode = 0644;
    if (i % 10 == 0) {
      snprintf(name, sizeof name, "run-%07ld.cgi", i);
      mode = 0755;
    } else if (i % 50 == 1) {
      snprintf(name, sizeof name, "r&d-%07ld.txt", i);
    } else if (i % 20 == 3) {
      snprintf(name, sizeof name, "caf\xC3\xA9-%07ld.html", i);
    } else {
      snprintf(name, sizeof name, "page-%07ld.html", i);
    }
    const int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, mode);
    if (fd < 0 || fchmod(fd, mode) != 0 || close(fd) != 0) return 1;
  }
  return 0;
}
