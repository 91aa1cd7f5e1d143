// Runs a program under the limits a user may set in the shell before starting
// it (ulimit -f, ulimit -v, ulimit -s, umask), so that end-to-end tests see the
// programs as such a user does:
//
//   limited_exec [fsize=BYTES] [as=BYTES] [stack=BYTES] [umask=OCTAL] -- PROGRAM [ARGS...]
//
// Exits with 126 when an option is not understood or a limit cannot be set,
// and with 127 when the program cannot be started.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool SetLimit(int resource, const char* value) {
  char* end = nullptr;
  const unsigned long long bytes = std::strtoull(value, &end, 10);
  if (end == value || *end != '\0') return false;
  struct rlimit limit {};
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(bytes);
  return ::setrlimit(resource, &limit) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    const std::string option = argv[i];
    const size_t equals = option.find('=');
    const std::string name = option.substr(0, equals);
    const char* value = equals == std::string::npos ? "" : argv[i] + equals + 1;
    bool done = false;
    if (name == "fsize") {
      done = SetLimit(RLIMIT_FSIZE, value);
    } else if (name == "as") {
      done = SetLimit(RLIMIT_AS, value);
    } else if (name == "stack") {
      done = SetLimit(RLIMIT_STACK, value);
    } else if (name == "umask") {
      char* end = nullptr;
      const unsigned long mask = std::strtoul(value, &end, 8);
      done = end != value && *end == '\0' && mask <= 0777;
      if (done) ::umask(static_cast<mode_t>(mask));
    }
    if (!done) {
      std::fprintf(stderr, "limited_exec: cannot apply %s\n", argv[i]);
      return 126;
    }
  }
  if (i + 1 >= argc) {
    std::fprintf(stderr, "limited_exec: no program after --\n");
    return 126;
  }
  ::execv(argv[i + 1], argv + i + 1);
  std::perror("limited_exec");
  return 127;
}
