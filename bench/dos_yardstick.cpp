// The yardstick of the DOS benchmarks (bench/dos_speed.py): the plainest
// DOS program that does the editions' job once, the DOS counterpart of
// bench/yardstick.c.
//
//   YARDSTIK.EXE /1|*1 SOURCE TARGET
//
// It reads the 1078-byte header and each row through INT 21h into a buffer
// per file of the DOS host's size (host/sizes.h: a read fills the whole
// buffer, a write goes out when the buffer is full), halves (2 x 2 rounded
// average) or doubles (pixel replication) the row, writes the result, and
// writes the percentage of rows done to standard output through a buffer of
// the console's held-text size, as the editions hold theirs. It checks
// nothing but what it needs not to go wrong; status 1 on any failure, 2 on
// a wrong command line.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "dos_runtime/dos_calls.h"
#include "host/sizes.h"

namespace {

namespace dos = haldup::dos_runtime;

constexpr size_t kHeader = 1078;
constexpr size_t kBuffer = haldup::host::kFileBuffer;
constexpr size_t kHeld = haldup::host::kHeldText;
// The widest rows the DOS editions take: 4096 halved, 2048 doubled.
constexpr int32_t kWidest = 4096;

uint8_t in_buffer[kBuffer], out_buffer[kBuffer];
size_t in_at = 0, in_end = 0, out_at = 0;
char held[kHeld];
size_t held_at = 0;
uint16_t in_handle = 0, out_handle = 0;
uint8_t first[kWidest], second[kWidest], row[2 * kWidest];

bool ReadBytes(uint8_t* to, size_t n) {
  while (n > 0) {
    if (in_at == in_end) {
      const dos::DosResult r = dos::Read(in_handle, in_buffer, kBuffer);
      if (!r.ok() || r.value == 0) return false;
      in_at = 0;
      in_end = r.value;
    }
    size_t piece = in_end - in_at < n ? in_end - in_at : n;
    std::memcpy(to, in_buffer + in_at, piece);
    in_at += piece;
    to += piece;
    n -= piece;
  }
  return true;
}

bool Flush() {
  if (out_at == 0) return true;
  const dos::DosResult r = dos::Write(out_handle, out_buffer, out_at);
  const bool whole = r.ok() && r.value == out_at;
  out_at = 0;
  return whole;
}

bool WriteBytes(const uint8_t* from, size_t n) {
  while (n > 0) {
    size_t piece = kBuffer - out_at < n ? kBuffer - out_at : n;
    std::memcpy(out_buffer + out_at, from, piece);
    out_at += piece;
    from += piece;
    n -= piece;
    if (out_at == kBuffer && !Flush()) return false;
  }
  return true;
}

void Say(std::string_view text) {
  if (held_at + text.size() > kHeld) {
    dos::Write(1, held, held_at);
    held_at = 0;
  }
  std::memcpy(held + held_at, text.data(), text.size());
  held_at += text.size();
}

void SayPercent(int32_t percent) {
  char text[8];
  size_t n = 0;
  text[n++] = '\r';
  if (percent >= 100) text[n++] = static_cast<char>('0' + percent / 100);
  if (percent >= 10) text[n++] = static_cast<char>('0' + percent / 10 % 10);
  text[n++] = static_cast<char>('0' + percent % 10);
  text[n++] = '%';
  text[n++] = ' ';
  Say(std::string_view(text, n));
}

int32_t Get32(const uint8_t* p) {
  return static_cast<int32_t>(uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
}

void Put32(uint8_t* p, int32_t v) {
  const uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::string_view(argv[1]) != "/1" && std::string_view(argv[1]) != "*1")) {
    dos::Write(2, "usage: YARDSTIK /1|*1 SOURCE TARGET\r\n", 37);
    return 2;
  }
  const bool halving = argv[1][0] == '/';
  const dos::DosResult in = dos::Open(argv[2], dos::Access::kRead);
  const dos::DosResult out = dos::Create(argv[3], 0);
  if (!in.ok() || !out.ok()) return 1;
  in_handle = static_cast<uint16_t>(in.value);
  out_handle = static_cast<uint16_t>(out.value);

  uint8_t header[kHeader];
  if (!ReadBytes(header, kHeader)) return 1;
  const int32_t w = Get32(header + 18), h = Get32(header + 22);
  if (w <= 0 || h <= 0 || w > (halving ? kWidest : kWidest / 2)) return 1;
  const int32_t nw = halving ? w / 2 : w * 2, nh = halving ? h / 2 : h * 2;
  Put32(header + 18, nw);
  Put32(header + 22, nh);
  Put32(header + 34, nw * nh);
  Put32(header + 2, nw * nh + static_cast<int32_t>(kHeader));
  if (!WriteBytes(header, kHeader)) return 1;

  const int32_t rows = halving ? nh : h;
  for (int32_t r = 0; r < rows; ++r) {
    if (!ReadBytes(first, static_cast<size_t>(w))) return 1;
    if (halving) {
      if (!ReadBytes(second, static_cast<size_t>(w))) return 1;
      for (int32_t x = 0; x < nw; ++x) {
        row[x] = static_cast<uint8_t>((first[2 * x] + first[2 * x + 1] + second[2 * x] + second[2 * x + 1] + 2) >> 2);
      }
      if (!WriteBytes(row, static_cast<size_t>(nw))) return 1;
    } else {
      for (int32_t x = 0; x < w; ++x) row[2 * x] = row[2 * x + 1] = first[x];
      if (!WriteBytes(row, static_cast<size_t>(nw)) || !WriteBytes(row, static_cast<size_t>(nw))) return 1;
    }
    SayPercent((r + 1) * 100 / rows);
  }
  Say("\r\n");
  dos::Write(1, held, held_at);
  if (!Flush() || !dos::Close(out_handle).ok()) return 1;
  dos::Close(in_handle);
  return 0;
}
