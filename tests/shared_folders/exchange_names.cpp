// What another user who may write a folder can do to a run there: keep
// exchanging a name of the run with a symbolic link to a file of the run's
// user, so that the run's look at the name and its use of it may see two
// different things.
//
//   exchange_names FOLDER NAME LINK_NAME LINK_TEXT SECONDS
//
// Until SECONDS have passed: when NAME is missing it is made a plain file of
// this user's; when LINK_NAME is missing it is made a symbolic link to
// LINK_TEXT; then the two are exchanged in one step. It stops on its own.
#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 6) {
    fprintf(stderr, "usage: exchange_names FOLDER NAME LINK_NAME LINK_TEXT SECONDS\n");
    return 2;
  }
  const int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    perror(argv[1]);
    return 1;
  }
  const char* name = argv[2];
  const char* link_name = argv[3];
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(std::atoi(argv[5]));
  long exchanges = 0;
  while (std::chrono::steady_clock::now() < until) {
    int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      fchmod(fd, 0666);  // one that the run may open and empty, whatever the umask
      (void)!write(fd, "another user's file", 19);
      close(fd);
    }
    (void)!symlinkat(argv[4], dir, link_name);
    if (renameat2(dir, name, dir, link_name, RENAME_EXCHANGE) == 0) ++exchanges;
  }
  printf("%ld\n", exchanges);
  return 0;
}
