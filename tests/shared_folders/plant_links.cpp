// What another user who may write a folder can do to a run there: put a
// symbolic link under a name of the run the moment that name is free.
//
//   plant_links FOLDER NAME LINK_TEXT SECONDS
//
// Until SECONDS have passed, makes NAME a symbolic link to LINK_TEXT whenever
// nothing bears it. It stops on its own.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 5) {
    fprintf(stderr, "usage: plant_links FOLDER NAME LINK_TEXT SECONDS\n");
    return 2;
  }
  const int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    perror(argv[1]);
    return 1;
  }
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[4]));
  long planted = 0;
  while (std::chrono::steady_clock::now() < until) {
    if (symlinkat(argv[3], dir, argv[2]) == 0) ++planted;
  }
  printf("%ld\n", planted);
  return 0;
}
