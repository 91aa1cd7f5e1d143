/*
 * Forks a child that takes the turn with LockRun and then sleeps, so that it stays alive as
 * holder. One byte through a pipe tells the parent how that went before HoldTurn returns; the
 * caller passes the pid to EndHolder when done.
 */
#include "tests/support/turn_holder.h"

#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "host/files.h"

namespace haldup::testing {

pid_t HoldTurn(const std::string& target, const std::string& temp, uid_t uid, gid_t gid) {
  int ready[2];
  if (pipe(ready) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return -1;
  }
  const pid_t parent = getpid();
  const pid_t holder = fork();
  if (holder == 0) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
    // Groups change before the user, since giving up root also gives up the right to change them.
    if (uid != geteuid() && (setgroups(0, nullptr) != 0 || setgid(gid) != 0 || setuid(uid) != 0)) _exit(1);
    host::Result lock = host::RealFileSystem().LockRun(std::string(), target, temp);
    const char byte = lock.ok() ? 'y' : 'n';
    (void)!write(ready[1], &byte, 1);
    pause();
    _exit(0);
  }
  // With this end left open, read would never see end of file if the child died silently.
  close(ready[1]);
  char byte = 0;
  const bool told = read(ready[0], &byte, 1) == 1;
  close(ready[0]);
  if (told && byte == 'y') return holder;
  ADD_FAILURE() << (told ? "the holder got no turn" : "the holder said nothing");
  // After a failed fork holder is -1, which kill would take as every process it may signal.
  if (holder > 0) EndHolder(holder);
  return -1;
}

pid_t HoldTurn(const std::string& target, const std::string& temp) {
  return HoldTurn(target, temp, geteuid(), getegid());
}

void EndHolder(pid_t holder) {
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
}

}  // namespace haldup::testing
