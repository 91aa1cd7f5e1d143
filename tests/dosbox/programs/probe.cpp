// PROBE.EXE OP OP ...
//
// Shows the DOS run-time at work, one operation a word, its fields split at
// ':' (a '~' in a text stands for a blank). Each operation that asks DOS
// something prints one line on standard output (INT 21h, handle 1), with
// DOS's error code E (0 for success):
//   p:TEXT          prints TEXT
//   q               prints the whole command tail between [ and ] and ends
//                   the program (status 0): what follows is not read
//   w:NAME:TEXT     creates NAME holding TEXT          "write E"
//   o:NAME          opens NAME for reading, closes it  "open E"
//   z:NAME          NAME's length, by a seek to its end "size E N"
//   e:NAME          deletes NAME                       "delete E"
//   r:OLD:NEW       renames OLD to NEW                 "rename E"
//   a:NAME          NAME's attribute bits              "attributes E A"
//   t:NAME          TRUENAME of NAME                   "truename E NAME"
//   v               DOS's version                      "version MAJOR.MINOR"
//   d:A:B           A / B in 64 bits, unsigned and signed (A and B decimal,
//                   with a '-' for a negative)  "divide Q R signed Q R"
//   h:N             takes N blocks of 100 bytes from the heap and gives
//                   them back, then takes one block of all of them "heap OK"
//   M               DOS's memory: asks for 1 MiB (more than there is),
//                   takes the largest block DOS offers, shrinks it to 16
//                   paragraphs, frees it
//                         "dos-memory E LARGEST take E shrink E free E"
//   m               memcpy, memmove both ways, memset, memcmp and memchr on
//                   overlapping bytes, checked here     "memory OK"
//   i:N             raises INT 24h as DOS does for device error N (0..12),
//                   then reads back what the handler kept and answered
//                                                       "critical N answer A"
//   g               catches Ctrl-Break, raises INT 1Bh, then INT 23h
//                                                       "break B C N"
//                   (B, C: whether each was noted; N: a note left after)
//   V:NN            interrupt vector NN (hex)           "vector NN SSSS:OOOO"
//   s:AA:TEXT       writes TEXT on the screen at the cursor in attribute AA
//   n:AA            the cursor to the next row, the screen scrolling at the
//                   last one (the new row blanks in AA)
//   c:ROW:COLUMN    moves the cursor (0-based)
//   k               ends the program resident (INT 21h 31h), keeping the
//                   least memory DOS allows
//   x:N             ends the program with status N
// The status is 0 when no x: came first; 1 for an operation it cannot read.
#include <new>

#include <cstring>

#include "dos_runtime/dos_calls.h"
#include "dos_runtime/interrupts.h"
#include "dos_runtime/program.h"
#include "dos_runtime/text_screen.h"
#include "tests/dosbox/programs/words.h"

using namespace haldup::dos_runtime;
using haldup::dosbox_test::Line;
using haldup::dosbox_test::NextField;
using haldup::dosbox_test::ParseNumber;
using haldup::dosbox_test::WriteWholeFile;
using haldup::dosbox_test::Text;

namespace {

void Print(Line& line) { line.WriteTo(1); }

void Report(std::string_view what, uint16_t error) {
  Line line;
  line.Text(what).Text(" ").Unsigned(error);
  Print(line);
}

bool ParseSigned(std::string_view text, int64_t* value) {
  uint64_t magnitude;
  bool negative;
  if (!ParseNumber(text, 10, &magnitude, &negative)) return false;
  *value = negative ? static_cast<int64_t>(0 - magnitude) : static_cast<int64_t>(magnitude);
  return true;
}

bool Divide(std::string_view rest) {
  int64_t a, b;
  if (!ParseSigned(NextField(rest, ':'), &a) || !ParseSigned(NextField(rest, ':'), &b)) return false;
  // volatile: the divisions must happen here, through the helpers.
  volatile uint64_t ua = static_cast<uint64_t>(a), ub = static_cast<uint64_t>(b);
  volatile int64_t sa = a, sb = b;
  Line line;
  line.Text("divide ").Unsigned(ua / ub).Text(" ").Unsigned(ua % ub);
  line.Text(" signed ").Number(sa / sb).Text(" ").Number(sa % sb);
  Print(line);
  return true;
}

bool Heap(std::string_view rest) {
  uint64_t n;
  if (!ParseNumber(NextField(rest, ':'), 10, &n) || n > 64) return false;
  char* blocks[64];
  bool ok = true;
  for (uint64_t i = 0; i < n; ++i) {
    blocks[i] = new (std::nothrow) char[100];
    ok = ok && blocks[i] != nullptr && reinterpret_cast<uintptr_t>(blocks[i]) % 16 == 0;
    if (blocks[i] != nullptr) blocks[i][99] = static_cast<char>(i);
  }
  for (uint64_t i = 0; i < n; ++i) {
    ok = ok && blocks[i][99] == static_cast<char>(i);
    delete[] blocks[i];
  }
  // Freed and merged again, the blocks make one as large as all of them.
  char* whole = new (std::nothrow) char[n * 100 + 16 * n];
  ok = ok && whole != nullptr;
  delete[] whole;
  Line line;
  line.Text(ok ? "heap OK" : "heap FAILED");
  Print(line);
  return true;
}

bool Memory() {
  char a[64], b[64];
  for (int i = 0; i < 64; ++i) a[i] = static_cast<char>(i);
  bool ok = true;
  std::memcpy(b, a, 64);
  ok = ok && std::memcmp(a, b, 64) == 0;
  // Overlapping, the destination above the source: copied from the end.
  std::memmove(b + 8, b, 40);
  for (int i = 0; i < 40; ++i) ok = ok && b[8 + i] == static_cast<char>(i);
  // Overlapping, the destination below the source.
  std::memcpy(b, a, 64);
  std::memmove(b, b + 8, 40);
  for (int i = 0; i < 40; ++i) ok = ok && b[i] == static_cast<char>(i + 8);
  ok = ok && b[40] == 40;
  std::memset(b + 3, 'z', 5);
  ok = ok && b[2] == 10 && b[3] == 'z' && b[7] == 'z' && b[8] == 16;
  ok = ok && std::memcmp(a, b, 3) != 0 && std::memcmp(a + 8, b, 3) == 0;
  ok = ok && std::memcmp("ab", "ac", 2) < 0 && std::memcmp("ac", "ab", 2) > 0;
  ok = ok && std::memchr(a, 20, 64) == a + 20 && std::memchr(a, 20, 20) == nullptr;
  Line line;
  line.Text(ok ? "memory OK" : "memory FAILED");
  Print(line);
  return true;
}

bool DosMemory() {
  DosResult too_much = Allocate(0xFFFF);
  uint16_t largest = static_cast<uint16_t>(too_much.value);
  DosResult taken = Allocate(largest);
  auto segment = static_cast<uint16_t>(taken.value);
  DosResult shrunk = taken.ok() ? Resize(segment, 16) : taken;
  DosResult freed = taken.ok() ? FreeBlock(segment) : taken;
  Line line;
  line.Text("dos-memory ").Unsigned(too_much.error).Text(" ").Unsigned(largest);
  line.Text(" take ").Unsigned(taken.error).Text(" shrink ").Unsigned(shrunk.error);
  line.Text(" free ").Unsigned(freed.error);
  Print(line);
  return true;
}

bool CriticalError(std::string_view rest) {
  uint64_t error;
  if (!ParseNumber(rest, 10, &error) || error > 12) return false;
  // As DOS raises it for a disk write: AH's flags, DI the device error,
  // BP:SI the device's header; the handler answers in AL.
  uint16_t ax = 0x3900;
  asm volatile("push %%ebp\n\tint $0x24\n\tpop %%ebp" : "+a"(ax) : "D"(static_cast<uint16_t>(error)), "S"(0) : "memory", "cc");
  Line line;
  line.Text("critical ").Number(TakeDeviceError()).Text(" answer ").Unsigned(ax & 0xFF);
  Print(line);
  return true;
}

bool Break() {
  CatchBreak();
  asm volatile("int $0x1b" : : : "memory", "cc");
  bool ctrl_break = TakeBreak();
  asm volatile("int $0x23" : : : "memory", "cc");
  bool ctrl_c = TakeBreak();
  Line line;
  line.Text("break ").Unsigned(ctrl_break).Text(" ").Unsigned(ctrl_c).Text(" ").Unsigned(TakeBreak());
  Print(line);
  return true;
}

void Hex(Line& line, uint16_t value) {
  for (int shift = 12; shift >= 0; shift -= 4) line.Char("0123456789ABCDEF"[(value >> shift) & 0xF]);
}

bool Vector(std::string_view rest) {
  uint64_t number;
  if (!ParseNumber(rest, 16, &number) || number > 0xFF) return false;
  FarAddress vector = GetVector(static_cast<uint8_t>(number));
  Line line;
  line.Text("vector ").Text(rest).Text(" ");
  Hex(line, vector.segment);
  line.Text(":");
  Hex(line, vector.offset);
  Print(line);
  return true;
}

bool Screen(char op, std::string_view rest) {
  TextScreen screen = TextScreen::FromBios();
  if (!screen.is_text()) return false;
  uint64_t a, b;
  if (op == 'c') {
    if (!ParseNumber(NextField(rest, ':'), 10, &a) || !ParseNumber(NextField(rest, ':'), 10, &b)) return false;
    screen.SetCursor(static_cast<int>(a), static_cast<int>(b));
  } else {
    if (!ParseNumber(NextField(rest, ':'), 16, &a) || a > 0xFF) return false;
    auto attribute = static_cast<uint8_t>(a);
    if (op == 'n') {
      screen.NewLine(attribute);
    } else {
      Text text(rest);
      for (char c : text.view()) screen.Put(static_cast<uint8_t>(c), attribute);
    }
  }
  screen.Show();
  return true;
}

bool Do(std::string_view word) {
  std::string_view rest = word;
  std::string_view op = NextField(rest, ':');
  if (op.size() != 1) return false;
  Line line;
  switch (op[0]) {
    case 'p':
      line.Text(Text(rest).view());
      Print(line);
      return true;
    case 'q':
      line.Text("[").Text(CommandTail()).Text("]");
      Print(line);
      Exit(0);
    case 'w': {
      std::string_view name = NextField(rest, ':');
      Report("write", WriteWholeFile(name, Text(rest).view()));
      return true;
    }
    case 'o': {
      DosResult file = Open(rest, Access::kRead);
      if (file.ok()) Close(static_cast<uint16_t>(file.value));
      Report("open", file.error);
      return true;
    }
    case 'z': {
      DosResult file = Open(rest, Access::kRead);
      DosResult size = file;
      if (file.ok()) {
        size = Seek(static_cast<uint16_t>(file.value), 0, Origin::kEnd);
        Close(static_cast<uint16_t>(file.value));
      }
      line.Text("size ").Unsigned(size.error).Text(" ").Unsigned(size.ok() ? size.value : 0);
      Print(line);
      return true;
    }
    case 'e':
      Report("delete", Delete(rest).error);
      return true;
    case 'r': {
      std::string_view from = NextField(rest, ':');
      Report("rename", Rename(from, rest).error);
      return true;
    }
    case 'a': {
      DosResult attributes = GetAttributes(rest);
      line.Text("attributes ").Unsigned(attributes.error).Text(" ").Unsigned(attributes.value);
      Print(line);
      return true;
    }
    case 't': {
      char name[kTrueNameBytes];
      DosResult result = TrueName(rest, name);
      line.Text("truename ").Unsigned(result.error).Text(" ");
      if (result.ok()) line.Text(std::string_view(name, result.value));
      Print(line);
      return true;
    }
    case 'v': {
      uint16_t version = Version();
      line.Text("version ").Unsigned(version / 100).Text(".");
      if (version % 100 < 10) line.Text("0");
      line.Unsigned(version % 100);
      Print(line);
      return true;
    }
    case 'd':
      return Divide(rest);
    case 'm':
      return Memory();
    case 'M':
      return DosMemory();
    case 'i':
      return CriticalError(rest);
    case 'g':
      return Break();
    case 'V':
      return Vector(rest);
    case 'h':
      return Heap(rest);
    case 's':
    case 'n':
    case 'c':
      return Screen(op[0], rest);
    case 'k':
      asm volatile("int $0x21" : : "a"(0x3100), "d"(0x10) : "memory");
      return true;
    case 'x': {
      uint64_t status;
      if (!ParseNumber(rest, 10, &status) || status > 255) return false;
      Exit(static_cast<uint8_t>(status));
    }
    default:
      return false;
  }
}

}  // namespace

int main() { return haldup::dosbox_test::DoEachWord(Do); }
