// Windows: the command line is one text that each program splits itself.
#include <windows.h>

#include "host/command_line.h"
#include "host/windows_names.h"

// The start-up code of the C run-time expands wildcards in argv when this is
// nonzero: a pass count typed as *1 would become the names of files ending in 1.
extern "C" {
int _dowildcard = 0;
}

// The C run-time's own split of the command line (msvcrt.dll), the one that
// fills argv; its last argument carries the new-handler mode.
struct StartUpInfo {
  int new_mode;
};
extern "C" int __wgetmainargs(int* argc, wchar_t*** argv, wchar_t*** env, int glob, StartUpInfo* info);

namespace haldup::host {
namespace {

// Where the program's name ends in the raw command line, by the rule of the C
// run-time: a quoted name runs to the closing quotation mark, any other to the
// first blank or tab.
size_t EndOfProgramName(std::wstring_view line) {
  size_t at = 0;
  bool quoted = false;
  while (at < line.size()) {
    wchar_t c = line[at];
    if (c == L'"') {
      quoted = !quoted;
    } else if (!quoted && (c == L' ' || c == L'\t')) {
      break;
    }
    ++at;
  }
  return at;
}

}  // namespace

Arguments::Arguments(int, char**) {
  int count = 0;
  wchar_t** wide = nullptr;
  wchar_t** environment = nullptr;
  StartUpInfo info{0};
  if (__wgetmainargs(&count, &wide, &environment, 0, &info) != 0 || wide == nullptr) return;
  for (int i = 1; i < count; ++i) Add(windows::Narrow(wide[i]));
}

CommandTail::CommandTail(int, char**) {
  std::wstring_view line = ::GetCommandLineW();
  Append(windows::Narrow(line.substr(EndOfProgramName(line))));
}

}  // namespace haldup::host
