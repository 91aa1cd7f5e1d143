// CASERUN.EXE TAILFILE RESULTFILE PROGRAM [BREAK N]
//
// Runs PROGRAM by EXEC (INT 21h 4B00h) with the bytes of TAILFILE (at most
// 126) as its command tail, so that the tail reaches it exactly, whatever a
// batch file would make of its blanks, quotes and % signs. The program
// inherits the handles, so a `>` on CASERUN's own line redirects the
// program's standard output. With BREAK N, Ctrl-Break is pressed as the
// program's Nth write through DOS (INT 21h 40h) starts (break_key.S). Then
// writes to RESULTFILE one line:
//   "ended STATUS KIND VECTORS"
//                         STATUS the program's exit status, KIND how it
//                         ended (INT 21h 4Dh): 0 normally, 1 by Ctrl-C or
//                         Ctrl-Break, 2 by a critical error, 3 resident;
//                         VECTORS "kept" when the Ctrl-Break vectors (INT
//                         1Bh, 23h) are as they were before, else "changed"
//   "not-run ERROR"       EXEC failed, or the tail file could not be read,
//                         with DOS's error code
// CASERUN's own status is 0 when it wrote the result, 1 when it could not.
#include "dos_runtime/dos_calls.h"
#include "dos_runtime/interrupts.h"
#include "dos_runtime/program.h"
#include "tests/dosbox/programs/words.h"

extern "C" {
// break_key.S: the INT 21h hook, DOS's vector before it, and the write at
// which the key is pressed (0: none).
void caserun_dos_calls();
extern haldup::dos_runtime::FarAddress caserun_dos_vector;  // in the code segment
volatile uint16_t caserun_break_at_write;
}

using namespace haldup::dos_runtime;
using haldup::dosbox_test::Line;
using haldup::dosbox_test::NextWord;
using haldup::dosbox_test::ParseNumber;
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

uint16_t CodeSegment() {
  uint16_t segment;
  asm("mov %%cs, %w0" : "=r"(segment));
  return segment;
}

bool SameVector(FarAddress a, FarAddress b) { return a.offset == b.offset && a.segment == b.segment; }

// Runs the program with the key pressed at its write number `break_at` (0:
// never).
DosResult Run(std::string_view program, std::string_view tail, uint16_t break_at) {
  if (break_at == 0) return Execute(program, tail);
  // The vector word lives in the code segment: written there through FS.
  FarAddress dos = GetVector(0x21);
  const auto at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&caserun_dos_vector));
  asm volatile("mov %w0, %%fs\n\tmovw %w1, %%fs:(%2)\n\tmovw %w3, %%fs:2(%2)"
               :
               : "r"(CodeSegment()), "r"(dos.offset), "r"(at), "r"(dos.segment)
               : "memory");
  caserun_break_at_write = break_at;
  SetVector(0x21, {static_cast<uint16_t>(reinterpret_cast<uintptr_t>(caserun_dos_calls)), CodeSegment()});
  DosResult r = Execute(program, tail);
  SetVector(0x21, dos);
  caserun_break_at_write = 0;
  return r;
}

}  // namespace

int main() {
  std::string_view rest = CommandTail();
  std::string_view tail_file = NextWord(rest);
  std::string_view result_file = NextWord(rest);
  std::string_view program = NextWord(rest);
  if (program.empty()) return 1;
  uint64_t break_at = 0;
  if (std::string_view word = NextWord(rest); !word.empty()) {
    if ((word != "BREAK" && word != "break") || !ParseNumber(NextWord(rest), 10, &break_at) || break_at == 0 ||
        break_at > 0xFFFF) {
      return 1;
    }
  }

  static char tail[kMostTailBytes + 1];
  size_t tail_size = 0;
  Line result;
  const FarAddress ctrl_break = GetVector(0x1B), ctrl_c = GetVector(0x23);
  uint16_t error = ReadTail(tail_file, tail, &tail_size);
  if (error == 0) error = Run(program, std::string_view(tail, tail_size), static_cast<uint16_t>(break_at)).error;
  if (error != 0) {
    result.Text("not-run ").Unsigned(error);
  } else {
    ChildEnd end = ChildEndInfo();
    const bool kept = SameVector(GetVector(0x1B), ctrl_break) && SameVector(GetVector(0x23), ctrl_c);
    result.Text("ended ").Unsigned(end.status).Text(" ").Unsigned(end.kind).Text(kept ? " kept" : " changed");
  }
  result.Text("\r\n");
  return WriteWholeFile(result_file, result.view()) == 0 ? 0 : 1;
}
