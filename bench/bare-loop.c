/* The floor of a pass over many small files: for each file named on the
 * command line, read it whole, drop its NUL bytes and write the rest into a
 * file of the same name in the directory given first. No line rules, no
 * listing, no screen: the system calls a conversion cannot do without.
 * Usage: bare-loop OUTDIR FILE... */
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
  static char in[1 << 16], out[1 << 16];
  if (argc < 2) {
    fprintf(stderr, "usage: bare-loop OUTDIR FILE...\n");
    return 2;
  }
  const int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    perror(argv[1]);
    return 1;
  }
  for (int i = 2; i < argc; ++i) {
    const int from = open(argv[i], O_RDONLY | O_CLOEXEC);
    const char* base = strrchr(argv[i], '/');
    base = base ? base + 1 : argv[i];
    const int to = openat(dir, base, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (from < 0 || to < 0) {
      perror(argv[i]);
      return 1;
    }
    for (ssize_t n; (n = read(from, in, sizeof in)) > 0;) {
      size_t kept = 0;
      for (ssize_t k = 0; k < n; ++k)
        if (in[k] != 0) out[kept++] = in[k];
      if (write(to, out, kept) != (ssize_t)kept) {
        perror(base);
        return 1;
      }
    }
    close(from);
    close(to);
  }
  return 0;
}
