// HOSTMEM.EXE: the DOS host's memory of a program's own (host/string_arena.h)
// and its machine checks (host/machine.h), call by call. Writes to standard
// output one line for each finding, then one line of the machine's answers:
//   bad <what> <offset>          a call that did not do what it says
//   arenas <n>                    how many 64 KiB segments it could have at once
//   dos <major> coprocessor <0|1>
// A reference copy in the data segment is held against each segment's bytes
// after every call, across the whole 64 KiB, the last offsets included; the
// short ranges (0 to 9 bytes), of the segment's calls and of the run-time's
// memory functions, against the window of bytes around them.
#include <cstdint>
#include <cstring>

#include "host/machine.h"
#include "host/string_arena.h"
#include "tests/dosbox/programs/words.h"

namespace {

using namespace haldup::host;

constexpr uint32_t kWhole = 0x10000;
// The reference: one window of the segment's bytes, a page at a time.
uint8_t page[4096];
uint8_t reference[4096];
int findings = 0;

void Bad(const char* what, uint32_t offset) {
  if (++findings > 20) return;
  haldup::dosbox_test::Line line;
  line.Text("bad ").Text(what).Text(" ").Unsigned(offset).WriteTo(1);
}

// The byte that a fill of the whole segment by `seed` puts at `at`.
uint8_t Pattern(uint32_t at, uint8_t seed) { return static_cast<uint8_t>((at * 7 + (at >> 8) + seed) & 0xFF); }

void WritePattern(Arena a, uint8_t seed) {
  for (uint32_t at = 0; at < kWhole; at += sizeof page) {
    for (uint32_t i = 0; i < sizeof page; ++i) page[i] = Pattern(at + i, seed);
    ArenaWrite(a, at, page, sizeof page);
  }
}

// Checks the segment against `expected(at)` everywhere.
template <class Expected>
void Check(Arena a, const char* what, Expected expected) {
  for (uint32_t at = 0; at < kWhole; at += sizeof page) {
    ArenaRead(a, at, page, sizeof page);
    for (uint32_t i = 0; i < sizeof page; ++i) {
      if (page[i] != expected(at + i)) return Bad(what, at + i);
    }
  }
}

void Exercise(Arena a) {
  WritePattern(a, 1);
  Check(a, "write", [](uint32_t at) { return Pattern(at, 1); });
  // Bytes, the last of the segment included.
  for (uint32_t at : {0u, 1u, 0x7FFFu, 0xFFFEu, 0xFFFFu}) {
    if (ArenaByte(a, at) != Pattern(at, 1)) Bad("byte", at);
    SetArenaByte(a, at, static_cast<uint8_t>(~Pattern(at, 1)));
    if (ArenaByte(a, at) != static_cast<uint8_t>(~Pattern(at, 1))) Bad("set byte", at);
    SetArenaByte(a, at, Pattern(at, 1));
  }
  // A read and a write that end at the segment's last byte.
  for (uint32_t i = 0; i < 16; ++i) reference[i] = static_cast<uint8_t>(0xC0 + i);
  ArenaWrite(a, kWhole - 16, reference, 16);
  ArenaRead(a, kWhole - 16, page, 16);
  if (std::memcmp(page, reference, 16) != 0) Bad("last 16", kWhole - 16);
  WritePattern(a, 2);
  // Overlapping moves, up and down, and one that ends at the last byte.
  ArenaMove(a, 1000, 990, 5000);
  Check(a, "move up", [](uint32_t at) { return at >= 1000 && at < 6000 ? Pattern(at - 10, 2) : Pattern(at, 2); });
  WritePattern(a, 3);
  ArenaMove(a, 990, 1000, 5000);
  Check(a, "move down", [](uint32_t at) { return at >= 990 && at < 5990 ? Pattern(at + 10, 3) : Pattern(at, 3); });
  WritePattern(a, 4);
  ArenaMove(a, kWhole - 300, kWhole - 400, 300);
  Check(a, "move to the end", [](uint32_t at) { return at >= kWhole - 300 ? Pattern(at - 100, 4) : Pattern(at, 4); });
  WritePattern(a, 5);
  ArenaFill(a, 0xFF00, 0x5A, 0x100);
  Check(a, "fill", [](uint32_t at) { return at >= 0xFF00 ? uint8_t{0x5A} : Pattern(at, 5); });
  // Comparison with near bytes and within, and the search for a byte.
  WritePattern(a, 6);
  for (uint32_t i = 0; i < 64; ++i) reference[i] = Pattern(0xFFC0 + i, 6);
  if (ArenaCompare(a, 0xFFC0, reference, 64) != 0) Bad("compare equal", 0xFFC0);
  reference[63] = static_cast<uint8_t>(reference[63] + 1);
  if (ArenaCompare(a, 0xFFC0, reference, 64) >= 0) Bad("compare below", 0xFFFF);
  ArenaMove(a, 0x100, 0x8000, 64);
  if (ArenaCompareWithin(a, 0x100, 0x8000, 64) != 0) Bad("compare within", 0x100);
  SetArenaByte(a, 0x8010, static_cast<uint8_t>(ArenaByte(a, 0x110) + 1));
  if (ArenaCompareWithin(a, 0x100, 0x8000, 64) >= 0) Bad("compare within below", 0x8010);
  ArenaFill(a, 0xF000, 0, 0x1000);
  SetArenaByte(a, 0xFFFF, 0x77);
  if (ArenaFindByte(a, 0xF000, 0x1000, 0x77) != 0xFFFF) Bad("find the last byte", 0xFFFF);
  if (ArenaFindByte(a, 0xF000, 0xFFF, 0x77) != -1) Bad("find none", 0xFFFE);
}

// Lengths 0 to 9 at an odd offset, in the segment and, through the
// run-time's memcpy, memmove and memset, in the data segment: the copies and
// fills go four bytes a step and the last 0 to 3 one at a time, and must
// touch no byte beyond the range. Each range lies in a window of 32 bytes
// whose other bytes are held against what they were.
void ShortRanges(Arena a) {
  constexpr uint32_t kAt = 0x1233;
  constexpr uint32_t kBefore = 8;  // window bytes below the range
  uint8_t want[32];
  uint8_t got[32];
  uint8_t source[16];
  for (uint32_t i = 0; i < sizeof source; ++i) source[i] = static_cast<uint8_t>(0xA0 + i);
  for (uint32_t n = 0; n <= 9; ++n) {
    // Into the segment, out of it, filled, moved one byte down over itself.
    for (uint32_t i = 0; i < sizeof want; ++i) want[i] = Pattern(kAt - kBefore + i, 8);
    ArenaWrite(a, kAt - kBefore, want, sizeof want);
    ArenaWrite(a, kAt, source, n);
    for (uint32_t i = 0; i < n; ++i) want[kBefore + i] = source[i];
    ArenaRead(a, kAt - kBefore, got, sizeof got);
    if (std::memcmp(got, want, sizeof want) != 0) Bad("short write", n);
    for (uint8_t& b : got) b = 0xEE;
    ArenaRead(a, kAt, got + kBefore, n);
    for (uint32_t i = 0; i < sizeof got; ++i) {
      const bool in = i >= kBefore && i < kBefore + n;
      if (got[i] != (in ? want[i] : 0xEE)) Bad("short read", n);
    }
    ArenaFill(a, kAt, 0x3C, n);
    for (uint32_t i = 0; i < n; ++i) want[kBefore + i] = 0x3C;
    ArenaRead(a, kAt - kBefore, got, sizeof got);
    if (std::memcmp(got, want, sizeof want) != 0) Bad("short fill", n);
    ArenaWrite(a, kAt, source, n);
    for (uint32_t i = 0; i < n; ++i) want[kBefore + i] = source[i];
    ArenaMove(a, kAt - 1, kAt, n);
    for (uint32_t i = 0; i < n; ++i) want[kBefore - 1 + i] = want[kBefore + i];
    ArenaRead(a, kAt - kBefore, got, sizeof got);
    if (std::memcmp(got, want, sizeof want) != 0) Bad("short move down", n);

    // The same in the data segment.
    for (uint32_t i = 0; i < sizeof want; ++i) want[i] = got[i] = static_cast<uint8_t>(i);
    std::memcpy(got + kBefore, source, n);
    for (uint32_t i = 0; i < n; ++i) want[kBefore + i] = source[i];
    if (std::memcmp(got, want, sizeof want) != 0) Bad("memcpy", n);
    std::memset(got + kBefore + 1, 0x3C, n);
    for (uint32_t i = 0; i < n; ++i) want[kBefore + 1 + i] = 0x3C;
    if (std::memcmp(got, want, sizeof want) != 0) Bad("memset", n);
    std::memcpy(got + kBefore, source, n);
    for (uint32_t i = 0; i < n; ++i) want[kBefore + i] = source[i];
    std::memmove(got + kBefore - 1, got + kBefore, n);
    for (uint32_t i = 0; i < n; ++i) want[kBefore - 1 + i] = want[kBefore + i];
    if (std::memcmp(got, want, sizeof want) != 0) Bad("memmove down", n);
    std::memmove(got + kBefore + 1, got + kBefore, n);
    for (uint32_t i = n; i > 0; --i) want[kBefore + i] = want[kBefore + i - 1];
    if (std::memcmp(got, want, sizeof want) != 0) Bad("memmove up", n);
  }
}

}  // namespace

int main() {
  // Two segments at once, each exercised, the first left as it was by the
  // second's calls.
  const Arena first = MakeArena(kWhole);
  const Arena second = MakeArena(kWhole);
  int had = (first.base != 0) + (second.base != 0);
  if (first.base != 0) {
    Exercise(first);
    ShortRanges(first);
  }
  if (second.base != 0) {
    WritePattern(first, 9);
    Exercise(second);
    Check(first, "the other segment", [](uint32_t at) { return Pattern(at, 9); });
  }
  if (MakeArena(0).base != 0 || MakeArena(kWhole + 1).base != 0) Bad("size refused", kWhole + 1);
  FreeArena(second);
  FreeArena(first);
  // The memory given back is had again.
  const Arena again = MakeArena(kWhole);
  if (again.base == 0) Bad("had again", 0);
  FreeArena(again);
  haldup::dosbox_test::Line line;
  line.Text("arenas ").Number(had).WriteTo(1);
  line = haldup::dosbox_test::Line();
  line.Text("dos ").Number(DosMajorVersion()).Text(" coprocessor ").Number(HasCoprocessor() ? 1 : 0).WriteTo(1);
  return findings == 0 ? 0 : 1;
}
