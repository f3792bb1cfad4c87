/* The least a split into pieces can cost: per piece one open, one kernel
 * copy (copy_file_range) and one close, nothing else.
 *
 *   split_floor INPUT PIECE-SIZE FOLDER
 *
 * writes FOLDER/x00000, FOLDER/x00001, ... and stops at the input's end. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 4) {
    fprintf(stderr, "usage: split_floor input piece-size folder\n");
    return 2;
  }
  const size_t piece = strtoul(argv[2], NULL, 10);
  const int input = open(argv[1], O_RDONLY | O_CLOEXEC);
  if (input < 0 || piece == 0) return 1;
  char name[4096];
  for (unsigned number = 0;; ++number) {
    snprintf(name, sizeof name, "%s/x%05u", argv[3], number);
    const int output = open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (output < 0) return 1;
    const ssize_t moved = copy_file_range(input, NULL, output, NULL, piece, 0);
    close(output);
    if (moved < 0) return 1;
    if ((size_t)moved < piece) {
      if (moved == 0) unlink(name); /* like split: no empty last piece */
      return 0;
    }
  }
}
