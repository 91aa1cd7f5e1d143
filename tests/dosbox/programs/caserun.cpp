// CASERUN.EXE TAILFILE RESULTFILE PROGRAM
//
// Runs PROGRAM by EXEC (INT 21h 4B00h) with the bytes of TAILFILE (at most
// 126) as its command tail, so that the tail reaches it exactly, whatever a
// batch file would make of its blanks, quotes and % signs. The program
// inherits the handles, so a `>` on CASERUN's own line redirects the
// program's standard output. Then writes to RESULTFILE one line:
//   "ended STATUS KIND"   STATUS the program's exit status, KIND how it
//                         ended (INT 21h 4Dh): 0 normally, 1 by Ctrl-C or
//                         Ctrl-Break, 2 by a critical error, 3 resident
//   "not-run ERROR"       EXEC failed, or the tail file could not be read,
//                         with DOS's error code
// CASERUN's own status is 0 when it wrote the result, 1 when it could not.
#include "dos_runtime/dos_calls.h"
#include "dos_runtime/program.h"
#include "tests/dosbox/programs/words.h"

using namespace haldup::dos_runtime;
using haldup::dosbox_test::Line;
using haldup::dosbox_test::NextWord;
using haldup::dosbox_test::WriteWholeFile;

namespace {

constexpr size_t kMostTailBytes = 126;

// The tail file's bytes into `tail`; DOS's error code, or 0.
uint16_t ReadTail(std::string_view name, char* tail, size_t* size) {
  DosResult file = Open(name, Access::kRead);
  if (!file.ok()) return file.error;
  auto handle = static_cast<uint16_t>(file.value);
  // One byte more than a tail may hold tells a tail that is too long.
  DosResult read = Read(handle, tail, kMostTailBytes + 1);
  Close(handle);
  if (!read.ok()) return read.error;
  if (read.value > kMostTailBytes) return 0xFFFF;
  *size = read.value;
  return 0;
}

}  // namespace

int main() {
  std::string_view rest = CommandTail();
  std::string_view tail_file = NextWord(rest);
  std::string_view result_file = NextWord(rest);
  std::string_view program = NextWord(rest);
  if (program.empty()) return 1;

  static char tail[kMostTailBytes + 1];
  size_t tail_size = 0;
  Line result;
  uint16_t error = ReadTail(tail_file, tail, &tail_size);
  if (error == 0) error = Execute(program, std::string_view(tail, tail_size)).error;
  if (error != 0) {
    result.Text("not-run ").Unsigned(error);
  } else {
    ChildEnd end = ChildEndInfo();
    result.Text("ended ").Unsigned(end.status).Text(" ").Unsigned(end.kind);
  }
  result.Text("\r\n");
  return WriteWholeFile(result_file, result.view()) == 0 ? 0 : 1;
}
