/*
 * Turns a screen op into terminal bytes in the caller's buffer, without allocating or a closing
 * zero, and gives consoles a default monotonic clock.
 */
#include "host/console.h"

#include <charconv>
#include <chrono>
#include <cstring>

namespace haldup::host {

size_t EscapeFor(const ScreenOp& op, char (&out)[kMostEscapeBytes]) {
  auto put = [&out](std::string_view bytes) {
    std::memcpy(out, bytes.data(), bytes.size());
    return bytes.size();
  };
  switch (op.kind) {
    case ScreenOp::Kind::kText:
      // Text can be longer than the buffer, so none is copied.
      return 0;
    case ScreenOp::Kind::kEndLine:
      return put("\r\n");
    case ScreenOp::Kind::kColumn: {
      // Column 1 of the row, then forward: no terminal needs to know where
      // the cursor stood.
      out[0] = '\r';
      // Terminals take a forward count of 0 as 1, so column 1 is the CR alone.
      if (op.column <= 1) return 1;
      std::memcpy(out + 1, "\x1b[", 2);
      // The bound keeps a byte for the C; column 12 gives CR, ESC, [11C: six bytes.
      char* end = std::to_chars(out + 3, out + kMostEscapeBytes - 1, op.column - 1).ptr;
      *end++ = 'C';
      return static_cast<size_t>(end - out);
    }
    case ScreenOp::Kind::kColours: {
      // Colour digits replace both underscores: red on black gives 31;40.
      std::memcpy(out, "\x1b[3_;4_m", 8);
      out[3] = static_cast<char>('0' + static_cast<int>(op.foreground));
      out[6] = static_cast<char>('0' + static_cast<int>(op.background));
      return 8;
    }
    case ScreenOp::Kind::kDefaultColours:
      return put("\x1b[0m");
    case ScreenOp::Kind::kBlinkOff:
      return put("\x1b[25m");
  }
  return 0;
}

int64_t Console::Now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace haldup::host
