/* The least a copy of a sparse file can cost: its data extents found by
 * SEEK_DATA and SEEK_HOLE, each moved by the kernel (copy_file_range) to
 * the same offset of the output, and the output's length set at the end.
 *
 *   sparse_floor INPUT OUTPUT */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: sparse_floor input output\n");
    return 2;
  }
  const int input = open(argv[1], O_RDONLY | O_CLOEXEC);
  const int output = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  struct stat info;
  if (input < 0 || output < 0 || fstat(input, &info) != 0) return 1;
  off_t at = 0;
  while (at < info.st_size) {
    const off_t data = lseek(input, at, SEEK_DATA);
    if (data < 0 && errno == ENXIO) break;
    const off_t hole = lseek(input, data, SEEK_HOLE);
    if (data < 0 || hole < 0) return 1;
    off_t from = data, to = data;
    while (from < hole) {
      const ssize_t moved = copy_file_range(input, &from, output, &to, (size_t)(hole - from), 0);
      if (moved <= 0) return 1;
    }
    at = hole;
  }
  return ftruncate(output, info.st_size) == 0 ? 0 : 1;
}
