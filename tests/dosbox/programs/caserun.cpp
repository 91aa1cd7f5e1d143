// CASERUN.EXE TAILFILE RESULTFILE PROGRAM [BREAK N] [FAIL F K CODE]
//             [DEVICE F K ERROR] [VERSION MAJOR MINOR] [LEAVE KIB]
//             [HANDLES K]
//
// Runs PROGRAM by EXEC (INT 21h 4B00h) with the bytes of TAILFILE (at most
// 126) as its command tail, so that the tail reaches it exactly, whatever a
// batch file would make of its blanks, quotes and % signs. The program
// inherits the handles, so a `>` on CASERUN's own line redirects the
// program's standard output. With BREAK N, Ctrl-Break is pressed as the
// program's Nth write through DOS (INT 21h 40h) starts (break_key.S). With
// FAIL F K CODE, the program's Kth call of INT 21h function F (hex) fails
// with DOS error CODE; with DEVICE F K ERROR, that call meets the device
// error ERROR (0..12) through the program's own INT 24h handler; with
// VERSION MAJOR MINOR, function 30h answers that DOS version. With LEAVE
// KIB, CASERUN holds all of the largest free block but KIB KiB while the
// program runs, so that the program (its environment's copy included) has
// that much to start in. With HANDLES K, CASERUN opens NUL until DOS refuses
// another handle and then closes K of them: the program inherits the rest,
// and has K handles to open files with. Then
// writes to RESULTFILE one line:
//   "ended STATUS KIND VECTORS"
//                         STATUS the program's exit status, KIND how it
//                         ended (INT 21h 4Dh): 0 normally, 1 by Ctrl-C or
//                         Ctrl-Break, 2 by a critical error, 3 resident;
//                         VECTORS "kept" when the Ctrl-Break vectors (INT
//                         1Bh, 23h) are as they were before, else "changed"
//   "not-run ERROR"       EXEC failed, or the tail file could not be read,
//                         with DOS's error code (65535: LEAVE or HANDLES
//                         could not be set up as asked)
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
volatile uint8_t caserun_fault_function;
volatile uint16_t caserun_fault_count;
volatile uint16_t caserun_fault_kind;  // 1: a DOS error, 2: a device error
volatile uint16_t caserun_fault_code;
volatile uint16_t caserun_version;  // AL the major, AH the minor number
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

// Opens NUL until DOS refuses, then closes `free` of the handles: DOS's
// error code when the refusal was not "too many open files" (4), or 0.
// The rest stay open until ReleaseHandles.
constexpr int kMostHeld = 255;
uint16_t held_handles[kMostHeld];
int held_count = 0;

uint16_t HoldHandles(uint16_t free) {
  for (;;) {
    if (held_count == kMostHeld) return 0xFFFF;
    DosResult r = Open("NUL", Access::kRead);
    if (!r.ok()) {
      if (r.error != 4) return r.error;
      break;
    }
    held_handles[held_count++] = static_cast<uint16_t>(r.value);
  }
  if (free > held_count) return 0xFFFF;
  for (int i = 0; i < free; ++i) Close(held_handles[--held_count]);
  return 0;
}

void ReleaseHandles() {
  while (held_count > 0) Close(held_handles[--held_count]);
}

// Holds all of the largest free block but `kib` KiB: the held block's
// segment (0: none needed), or DOS's error in `error`.
uint16_t HoldMemory(uint16_t kib, uint16_t* error) {
  DosResult largest = Allocate(0xFFFF);
  if (largest.ok()) {
    *error = 0xFFFF;
    return 0;
  }
  const uint32_t leave = static_cast<uint32_t>(kib) * 64;
  if (largest.value <= leave) return 0;
  DosResult held = Allocate(static_cast<uint16_t>(largest.value - leave));
  if (!held.ok()) {
    *error = held.error;
    return 0;
  }
  return static_cast<uint16_t>(held.value);
}

// Runs the program with the hook's acts as armed (none: without the hook).
DosResult Run(std::string_view program, std::string_view tail) {
  if (caserun_break_at_write == 0 && caserun_fault_count == 0 && caserun_version == 0) {
    return Execute(program, tail);
  }
  // The vector word lives in the code segment: written there through FS.
  FarAddress dos = GetVector(0x21);
  const auto at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&caserun_dos_vector));
  asm volatile("mov %w0, %%fs\n\tmovw %w1, %%fs:(%2)\n\tmovw %w3, %%fs:2(%2)"
               :
               : "r"(CodeSegment()), "r"(dos.offset), "r"(at), "r"(dos.segment)
               : "memory");
  SetVector(0x21, {static_cast<uint16_t>(reinterpret_cast<uintptr_t>(caserun_dos_calls)), CodeSegment()});
  DosResult r = Execute(program, tail);
  SetVector(0x21, dos);
  caserun_break_at_write = 0;
  caserun_fault_count = 0;
  caserun_version = 0;
  return r;
}

}  // namespace

int main() {
  std::string_view rest = CommandTail();
  std::string_view tail_file = NextWord(rest);
  std::string_view result_file = NextWord(rest);
  std::string_view program = NextWord(rest);
  if (program.empty()) return 1;
  int leave_kib = -1, free_handles = -1;
  for (std::string_view word = NextWord(rest); !word.empty(); word = NextWord(rest)) {
    uint64_t a = 0, b = 0, c = 0;
    if (word == "BREAK") {
      if (!ParseNumber(NextWord(rest), 10, &a) || a == 0 || a > 0xFFFF) return 1;
      caserun_break_at_write = static_cast<uint16_t>(a);
    } else if (word == "FAIL" || word == "DEVICE") {
      if (!ParseNumber(NextWord(rest), 16, &a) || a > 0xFF || !ParseNumber(NextWord(rest), 10, &b) || b == 0 ||
          b > 0xFFFF || !ParseNumber(NextWord(rest), 10, &c) || c > (word == "FAIL" ? 0xFFFF : 12)) {
        return 1;
      }
      caserun_fault_function = static_cast<uint8_t>(a);
      caserun_fault_count = static_cast<uint16_t>(b);
      caserun_fault_kind = word == "FAIL" ? 1 : 2;
      caserun_fault_code = static_cast<uint16_t>(c);
    } else if (word == "VERSION") {
      if (!ParseNumber(NextWord(rest), 10, &a) || a == 0 || a > 0xFF || !ParseNumber(NextWord(rest), 10, &b) ||
          b > 0xFF) {
        return 1;
      }
      caserun_version = static_cast<uint16_t>(a | b << 8);
    } else if (word == "LEAVE" || word == "HANDLES") {
      if (!ParseNumber(NextWord(rest), 10, &a) || a > (word == "LEAVE" ? 640 : 255)) return 1;
      (word == "LEAVE" ? leave_kib : free_handles) = static_cast<int>(a);
    } else {
      return 1;
    }
  }

  static char tail[kMostTailBytes + 1];
  size_t tail_size = 0;
  Line result;
  const FarAddress ctrl_break = GetVector(0x1B), ctrl_c = GetVector(0x23);
  uint16_t error = ReadTail(tail_file, tail, &tail_size);
  if (error == 0 && free_handles >= 0) error = HoldHandles(static_cast<uint16_t>(free_handles));
  uint16_t held = 0;
  if (error == 0 && leave_kib >= 0) held = HoldMemory(static_cast<uint16_t>(leave_kib), &error);
  if (error == 0) error = Run(program, std::string_view(tail, tail_size)).error;
  if (held != 0) FreeBlock(held);
  ReleaseHandles();  // the result file needs one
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
