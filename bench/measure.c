/* Runs commands in turn (A B C A B C ...) and reports, for each, the median
 * CPU time (user + system), wall time and peak memory of the finished
 * process as the kernel accounts them (wait4), and the median of its
 * round-by-round ratios to the first command: taking turns keeps a ratio
 * meaningful while the machine's speed drifts.
 *
 * usage: measure [-n RUNS] [-w WARMUP] -- CMD [ARG...] [::: CMD [ARG...]]...
 *
 * Each command starts with standard input and output on /dev/null and
 * standard error kept. One line per command, tab-separated:
 *   index cpu_ms wall_ms peak_kb cpu_ratio wall_ratio peak_ratio exit
 *   cpu_min_ms cpu_max_ms */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kMaxCommands = 16, kMaxRuns = 1000 };

struct Sample {
  double cpu, wall, peak;
};

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int run(char **argv, struct Sample *s) {
  const double start = now();
  const pid_t pid = fork();
  if (pid < 0) {
    perror("fork");
    exit(1);
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    execvp(argv[0], argv);
    perror(argv[0]);
    _exit(127);
  }
  int status;
  struct rusage ru;
  if (wait4(pid, &status, 0, &ru) != pid) {
    perror("wait4");
    exit(1);
  }
  s->wall = now() - start;
  s->cpu = (ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) * 1e3 +
           (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e3;
  s->peak = ru.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

static int byValue(const void *a, const void *b) {
  const double x = *(const double *)a, y = *(const double *)b;
  return x < y ? -1 : x > y;
}

static double median(double *v, int n) {
  qsort(v, n, sizeof *v, byValue);
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

int main(int argc, char **argv) {
  int runs = 5, warmup = 1, opt;
  while ((opt = getopt(argc, argv, "n:w:")) != -1) {
    if (opt == 'n')
      runs = atoi(optarg);
    else if (opt == 'w')
      warmup = atoi(optarg);
    else
      return 2;
  }
  if (runs < 1 || runs > kMaxRuns || optind >= argc) {
    fprintf(stderr,
            "usage: measure [-n RUNS] [-w WARMUP] -- CMD [ARG...] [::: "
            "CMD...]...\n");
    return 2;
  }
  char **commands[kMaxCommands];
  int count = 0;
  commands[count++] = argv + optind;
  for (int i = optind; i < argc; ++i) {
    if (strcmp(argv[i], ":::") != 0) continue;
    argv[i] = NULL;
    if (count == kMaxCommands) return 2;
    commands[count++] = argv + i + 1;
  }

  static struct Sample samples[kMaxCommands][kMaxRuns];
  int exits[kMaxCommands] = {0};
  for (int r = -warmup; r < runs; ++r)
    for (int c = 0; c < count; ++c) {
      struct Sample s;
      const int status = run(commands[c], &s);
      if (r < 0) continue;
      samples[c][r] = s;
      if (status != 0) exits[c] = status;
    }

  for (int c = 0; c < count; ++c) {
    double cpu[kMaxRuns], wall[kMaxRuns], peak[kMaxRuns];
    double rc[kMaxRuns], rw[kMaxRuns], rp[kMaxRuns];
    for (int r = 0; r < runs; ++r) {
      const struct Sample *s = &samples[c][r], *b = &samples[0][r];
      cpu[r] = s->cpu, wall[r] = s->wall, peak[r] = s->peak;
      rc[r] = b->cpu > 0 ? s->cpu / b->cpu : 0;
      rw[r] = b->wall > 0 ? s->wall / b->wall : 0;
      rp[r] = b->peak > 0 ? s->peak / b->peak : 0;
    }
    const double mc = median(cpu, runs);
    printf("%d\t%.3f\t%.3f\t%.0f\t%.3f\t%.3f\t%.3f\t%d\t%.3f\t%.3f\n", c, mc,
           median(wall, runs), median(peak, runs), median(rc, runs),
           median(rw, runs), median(rp, runs), exits[c], cpu[0], cpu[runs - 1]);
  }
  return 0;
}
