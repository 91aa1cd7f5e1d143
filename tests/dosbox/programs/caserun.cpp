// CASERUN.EXE TAILFILE RESULTFILE PROGRAM [BREAK N] [FAIL F K CODE]
//             [DEVICE F K ERROR] [VERSION MAJOR MINOR] [LEAVE KIB]
//             [HANDLES K] [SHORT F K] [LOG FILE KIB] [BYTES]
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
// and has K handles to open files with. With SHORT F K, the Kth call of
// function F (a write, 40h) is passed to DOS with half its count in CX, as a
// full disk stores part of a write (AX less than CX, no error); CX is given
// back as it came.
//
// With LOG FILE KIB, every call of the program to the file functions (3Ch,
// 3Dh, 3Eh, 3Fh, 40h, 41h, 42h, 43h, 44h, 56h, 5Bh, 60h) is written down in
// a block of KIB KiB of memory of CASERUN's own, and the block is written to
// FILE after the program has ended (no DOS call is made from inside the
// hook); with BYTES, the bytes of each write too. The log also holds the
// text screen's rows as they change, sampled as each logged call starts and
// once after the program's end. FILE holds "HLOG", the bytes used (32 bits),
// a byte that is 1 when the block was too small (the log then stops there:
// a reader must refuse it), then records:
//   'C' AH AL BX CX DX NAME NAME2 DATA FLAGS AX' DX'
//        one call: its registers (words little-endian); NAME the ASCIZ at
//        DS:DX (DS:SI for 60h) of a function that takes a name, NAME2 the
//        ES:DI of a rename (56h), each a length byte and the bytes (0: none);
//        DATA a length word and the bytes of a write (BYTES); then FLAGS
//        (bit 0 the carry, bit 1 the hook's fault, bit 2 DOS answered), the
//        AX and DX that the program got back
// A close that the hook fails reaches DOS first, so that its handle is
// given back as a failing close gives it back on a disk; the failure is
// reported after it. While the log is on, the BIOS's tick count moves by one
// tick after each instruction of the program and at no other time
// (break_key.S): the program's clock, and what it shows on the screen when,
// is the same in every run that makes the same steps, and a text that its
// console would hold back for a moment reaches the screen at once.
//   'S' ROW LENGTH TEXT
//        a row of the screen whose text changed: its characters up to its
//        last non-blank cell, or up to the cursor when the cursor is on the
//        row beyond it; logged again when that text changes, or grows by
//        the cursor's blanks
// Then writes to RESULTFILE one line:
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
#include "dos_runtime/far.h"
#include "dos_runtime/interrupts.h"
#include "dos_runtime/program.h"
#include "tests/dosbox/programs/words.h"

extern "C" {
// break_key.S: the INT 21h hook, DOS's vector before it, and the write at
// which the key is pressed (0: none).
void caserun_dos_calls();
extern haldup::dos_runtime::FarAddress caserun_dos_vector;  // in the code segment
// The timer's handler while the log is on, and the BIOS's before it; the
// single step's handler.
void caserun_timer();
void caserun_step();
extern haldup::dos_runtime::FarAddress caserun_timer_vector;  // in the code segment
volatile uint16_t caserun_break_at_write;
volatile uint8_t caserun_fault_function;
volatile uint16_t caserun_fault_count;
volatile uint16_t caserun_fault_kind;  // 1: a DOS error, 2: a device error, 3: a short write
volatile uint16_t caserun_fault_code;
volatile uint16_t caserun_version;  // AL the major, AH the minor number
// The log (break_key.S calls enter and leave around each logged call).
volatile uint16_t caserun_log_on;
uint8_t caserun_logged[256];
uint16_t caserun_frame_segment, caserun_frame_offset;
volatile uint16_t caserun_action;
alignas(16) uint8_t caserun_log_stack[2048];
void caserun_log_enter();
void caserun_log_leave();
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

// --- the log ---

// Where break_key.S's frame keeps each register of the program.
namespace frame {
constexpr uint16_t kEs = 4, kDs = 6, kEdi = 8, kEsi = 12, kEbx = 24, kEdx = 28, kEcx = 32, kEax = 36;
constexpr uint16_t kDosFlags = 40;  // after DOS: the flags it gave back
constexpr uint16_t kFlags = 44;     // before DOS: the program's flags, which IRET takes back
}  // namespace frame
constexpr uint16_t kTrapFlag = 0x100;

uint16_t FrameWord(uint16_t at) {
  return PeekWord(caserun_frame_segment, static_cast<uint16_t>(caserun_frame_offset + at));
}
void SetFrameWord(uint16_t at, uint16_t value) {
  PokeWord(caserun_frame_segment, static_cast<uint16_t>(caserun_frame_offset + at), value);
}

constexpr uint8_t kLoggedFunctions[] = {0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x56, 0x5B, 0x60};
constexpr uint8_t kCarry = 1, kFaulted = 2, kAnswered = 4;
constexpr size_t kMostNameBytes = 128;

struct CallLog {
  uint16_t segment = 0;  // the block
  uint32_t capacity = 0, used = 0;
  bool overflowed = false;
  bool with_bytes = false;
  uint32_t result_at = 0;  // the pending call's FLAGS
  bool short_write = false;
  uint16_t count = 0;      // CX as the program gave it
  uint16_t close_fault = 0;  // the fault's kind, for a close that DOS makes first
} call_log;

void PokeLog(uint32_t at, uint8_t byte) {
  PokeByte(static_cast<uint16_t>(call_log.segment + (at >> 4)), static_cast<uint16_t>(at & 15), byte);
}

void Put(uint8_t byte) {
  if (call_log.used >= call_log.capacity) {
    call_log.overflowed = true;
    return;
  }
  PokeLog(call_log.used++, byte);
}

void PutWord(uint16_t word) {
  Put(static_cast<uint8_t>(word));
  Put(static_cast<uint8_t>(word >> 8));
}

void PutName(uint16_t segment, uint16_t offset) {
  uint8_t length = 0;
  while (length < kMostNameBytes && PeekByte(segment, static_cast<uint16_t>(offset + length)) != 0) ++length;
  Put(length);
  for (uint8_t i = 0; i < length; ++i) Put(PeekByte(segment, static_cast<uint16_t>(offset + i)));
}

void SetResult(uint8_t flags, uint16_t ax, uint16_t dx) {
  if (call_log.overflowed) return;
  const uint32_t at = call_log.result_at;
  PokeLog(at, flags);
  PokeLog(at + 1, static_cast<uint8_t>(ax));
  PokeLog(at + 2, static_cast<uint8_t>(ax >> 8));
  PokeLog(at + 3, static_cast<uint8_t>(dx));
  PokeLog(at + 4, static_cast<uint8_t>(dx >> 8));
}

// The text screen as the log last showed each row: the characters logged,
// how many of them are the row's own (up to its last non-blank cell), and
// how many were logged.
constexpr int kMostRows = 50, kMostColumns = 80;
struct Shadow {
  bool usable = false;
  uint16_t segment = 0, page_offset = 0;
  int columns = 0, rows = 0;
  uint8_t text[kMostRows][kMostColumns];
  uint8_t own[kMostRows];
  uint8_t logged[kMostRows];
} shadow;

void SetUpShadow() {
  const uint8_t mode = PeekByte(kBiosData, 0x49);
  shadow.segment = mode == 7 ? 0xB000 : 0xB800;
  shadow.page_offset = PeekWord(kBiosData, 0x4E);
  shadow.columns = PeekWord(kBiosData, 0x4A);
  const int last_row = PeekByte(kBiosData, 0x84);
  shadow.rows = last_row >= 24 ? last_row + 1 : 25;
  shadow.usable = (mode <= 3 || mode == 7) && shadow.columns <= kMostColumns && shadow.rows <= kMostRows;
  // The screen starts blank (SCREEN.EXE SET): every row logged as empty.
  for (int r = 0; r < kMostRows; ++r) shadow.own[r] = shadow.logged[r] = 0;
}

uint8_t CharacterAt(int row, int column) {
  return PeekByte(shadow.segment, static_cast<uint16_t>(shadow.page_offset + 2 * (row * shadow.columns + column)));
}

// Logs each row whose text changed since the log last showed it.
void SampleScreen() {
  if (!shadow.usable) return;
  const uint8_t page = PeekByte(kBiosData, 0x62);
  const uint16_t cursor = PeekWord(kBiosData, static_cast<uint16_t>(0x50 + 2 * page));
  const int cursor_row = cursor >> 8, cursor_column = cursor & 0xFF;
  for (int r = 0; r < shadow.rows; ++r) {
    int own = shadow.columns;
    while (own > 0 && (CharacterAt(r, own - 1) == ' ' || CharacterAt(r, own - 1) == 0)) --own;
    int length = own;
    if (r == cursor_row && cursor_column > length && cursor_column <= shadow.columns) length = cursor_column;
    bool changed = own != shadow.own[r] || length > shadow.logged[r];
    for (int c = 0; c < own && !changed; ++c) changed = CharacterAt(r, c) != shadow.text[r][c];
    if (!changed) continue;
    Put('S');
    Put(static_cast<uint8_t>(r));
    Put(static_cast<uint8_t>(length));
    for (int c = 0; c < length; ++c) {
      const uint8_t ch = c < own ? CharacterAt(r, c) : ' ';
      shadow.text[r][c] = ch == 0 ? ' ' : ch;
      Put(shadow.text[r][c]);
    }
    shadow.own[r] = static_cast<uint8_t>(own);
    shadow.logged[r] = static_cast<uint8_t>(length);
  }
}

bool TakesName(uint8_t function) {
  return function == 0x3C || function == 0x3D || function == 0x41 || function == 0x43 || function == 0x56 ||
         function == 0x5B;
}

}  // namespace

extern "C" void caserun_log_enter() {
  caserun_action = 0;
  call_log.short_write = false;
  call_log.close_fault = 0;
  const uint16_t ax = FrameWord(frame::kEax), bx = FrameWord(frame::kEbx), cx = FrameWord(frame::kEcx);
  const uint16_t dx = FrameWord(frame::kEdx), ds = FrameWord(frame::kDs);
  const auto function = static_cast<uint8_t>(ax >> 8);
  SampleScreen();
  // The program's steps from here on are counted (caserun_step).
  SetFrameWord(frame::kFlags, static_cast<uint16_t>(FrameWord(frame::kFlags) | kTrapFlag));
  Put('C');
  Put(function);
  Put(static_cast<uint8_t>(ax));
  PutWord(bx);
  PutWord(cx);
  PutWord(dx);
  if (TakesName(function)) {
    PutName(ds, dx);
  } else if (function == 0x60) {
    PutName(ds, FrameWord(frame::kEsi));
  } else {
    Put(0);
  }
  if (function == 0x56) {
    PutName(FrameWord(frame::kEs), FrameWord(frame::kEdi));
  } else {
    Put(0);
  }
  if (function == 0x40 && call_log.with_bytes) {
    PutWord(cx);
    for (uint16_t i = 0; i < cx; ++i) Put(PeekByte(ds, static_cast<uint16_t>(dx + i)));
  } else {
    PutWord(0);
  }
  call_log.result_at = call_log.used;
  Put(0);
  PutWord(0);
  PutWord(0);
  if (caserun_fault_count == 0 || function != caserun_fault_function) return;
  caserun_fault_count = static_cast<uint16_t>(caserun_fault_count - 1);
  if (caserun_fault_count != 0) return;
  if (function == 0x3E && caserun_fault_kind != 3) {
    call_log.close_fault = caserun_fault_kind;
    return;
  }
  switch (caserun_fault_kind) {
    case 1:
      caserun_action = 1;
      SetResult(kCarry | kFaulted, caserun_fault_code, dx);
      break;
    case 2:
      caserun_action = 2;
      SetResult(kCarry | kFaulted, 83, dx);
      break;
    default:
      caserun_action = 3;
      call_log.short_write = true;
      call_log.count = cx;
      SetFrameWord(frame::kEcx, static_cast<uint16_t>(cx / 2));
      break;
  }
}

extern "C" void caserun_log_leave() {
  uint16_t flags = FrameWord(frame::kDosFlags);
  if (call_log.close_fault != 0) {
    // DOS has closed the handle; the close fails all the same.
    uint16_t code = caserun_fault_code;
    if (call_log.close_fault == 2) {
      uint16_t ax = 0x3E02;  // fail, retry, ignore allowed; data area; drive C:
      asm volatile("push %%ebp\n\tint $0x24\n\tpop %%ebp"
                   : "+a"(ax)
                   : "D"(static_cast<uint32_t>(caserun_fault_code)), "S"(0u)
                   : "memory", "cc");
      code = 83;  // what DOS gives when the handler answers fail
    }
    flags |= 1;
    SetFrameWord(frame::kDosFlags, flags);
    SetFrameWord(frame::kEax, code);
  }
  const bool faulted = call_log.short_write || call_log.close_fault != 0;
  SetResult(static_cast<uint8_t>((flags & 1 ? kCarry : 0) | (faulted ? kFaulted : 0) | kAnswered),
            FrameWord(frame::kEax), FrameWord(frame::kEdx));
  call_log.close_fault = 0;
  if (call_log.short_write) SetFrameWord(frame::kEcx, call_log.count);
  call_log.short_write = false;
}

namespace {

// Writes the log to `name`: DOS's error code, 0 when written whole.
uint16_t WriteLog(std::string_view name) {
  DosResult file = Create(name, 0);
  if (!file.ok()) return file.error;
  auto handle = static_cast<uint16_t>(file.value);
  static char chunk[1024];
  chunk[0] = 'H';
  chunk[1] = 'L';
  chunk[2] = 'O';
  chunk[3] = 'G';
  for (int i = 0; i < 4; ++i) chunk[4 + i] = static_cast<char>(call_log.used >> (8 * i));
  chunk[8] = call_log.overflowed ? 1 : 0;
  uint16_t error = 0;
  DosResult r = Write(handle, chunk, 9);
  if (!r.ok() || r.value != 9) error = r.ok() ? 0xFFFF : r.error;
  for (uint32_t at = 0; at < call_log.used && error == 0; at += sizeof chunk) {
    const uint32_t n = call_log.used - at < sizeof chunk ? call_log.used - at : sizeof chunk;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t p = at + i;
      chunk[i] = static_cast<char>(
          PeekByte(static_cast<uint16_t>(call_log.segment + (p >> 4)), static_cast<uint16_t>(p & 15)));
    }
    r = Write(handle, chunk, n);
    if (!r.ok() || r.value != n) error = r.ok() ? 0xFFFF : r.error;
  }
  DosResult closed = Close(handle);
  return error != 0 ? error : closed.error;
}

// Runs the program with the hook's acts as armed (none: without the hook).
DosResult Run(std::string_view program, std::string_view tail) {
  if (caserun_break_at_write == 0 && caserun_fault_count == 0 && caserun_version == 0 && caserun_log_on == 0) {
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
  FarAddress timer{}, step{};
  const uint16_t ticks_low = PeekWord(kBiosData, 0x6C), ticks_high = PeekWord(kBiosData, 0x6E);
  if (caserun_log_on) {
    step = GetVector(0x01);
    SetVector(0x01, {static_cast<uint16_t>(reinterpret_cast<uintptr_t>(caserun_step)), CodeSegment()});
    timer = GetVector(0x08);
    const auto timer_at = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&caserun_timer_vector));
    asm volatile("mov %w0, %%fs\n\tmovw %w1, %%fs:(%2)\n\tmovw %w3, %%fs:2(%2)"
                 :
                 : "r"(CodeSegment()), "r"(timer.offset), "r"(timer_at), "r"(timer.segment)
                 : "memory");
    SetVector(0x08, {static_cast<uint16_t>(reinterpret_cast<uintptr_t>(caserun_timer)), CodeSegment()});
  }
  DosResult r = Execute(program, tail);
  if (caserun_log_on) {
    // No step of CASERUN's own is counted.
    asm volatile("pushfw\n\tandw $0xfeff, (%%esp)\n\tpopfw" : : : "memory", "cc");
    SetVector(0x08, timer);
    SetVector(0x01, step);
    // The clock as it stood: the program's steps took no time of the day.
    PokeWord(kBiosData, 0x6C, ticks_low);
    PokeWord(kBiosData, 0x6E, ticks_high);
  }
  SetVector(0x21, dos);
  caserun_break_at_write = 0;
  caserun_fault_count = 0;
  caserun_version = 0;
  caserun_log_on = 0;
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
  std::string_view log_file;
  uint64_t log_kib = 0;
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
    } else if (word == "SHORT") {
      if (!ParseNumber(NextWord(rest), 16, &a) || a > 0xFF || !ParseNumber(NextWord(rest), 10, &b) || b == 0 ||
          b > 0xFFFF) {
        return 1;
      }
      caserun_fault_function = static_cast<uint8_t>(a);
      caserun_fault_count = static_cast<uint16_t>(b);
      caserun_fault_kind = 3;
    } else if (word == "LOG") {
      log_file = NextWord(rest);
      if (log_file.empty() || !ParseNumber(NextWord(rest), 10, &log_kib) || log_kib == 0 || log_kib > 512) return 1;
    } else if (word == "BYTES") {
      call_log.with_bytes = true;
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
  if (error == 0 && !log_file.empty()) {
    DosResult block = Allocate(static_cast<uint16_t>(log_kib * 64));
    if (block.ok()) {
      call_log.segment = static_cast<uint16_t>(block.value);
      call_log.capacity = static_cast<uint32_t>(log_kib * 1024);
      for (uint8_t function : kLoggedFunctions) caserun_logged[function] = 1;
      SetUpShadow();
      caserun_log_on = 1;
    } else {
      error = block.error;
    }
  }
  if (error == 0) error = Run(program, std::string_view(tail, tail_size)).error;
  if (call_log.segment != 0) {
    SampleScreen();
    if (error == 0) error = WriteLog(log_file);
    FreeBlock(call_log.segment);
  }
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
