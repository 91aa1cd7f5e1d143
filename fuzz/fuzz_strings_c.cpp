// Edition C's string operations, driven by the input as a small program over
// four string variables, each checked against a plain model of what the
// operation yields: lengths, bytes, positions, and the errors it may raise
// (5 for a bad argument, 14 for a full string space, 15 for a result of 32768
// bytes or more). Dead strings must give their room back: a full space is only
// an error when the live strings really fill it.
//
// The work per step follows the bytes the operation touches, not the strings'
// whole length: the string an operation makes (or the bytes it overwrites) is
// compared with the model in full, while the other variables, which a step may
// only disturb through a compaction moving them, are compared by length and a
// sample of their bytes (the head, the tail and a window that moves with the
// step); every variable is compared in full at the end of the input.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "edition_c/runtime/run_error.h"
#include "edition_c/runtime/string_space.h"
#include "edition_c/runtime/strings.h"
#include "fuzz/model.h"

using namespace haldup::c_runtime;

namespace {

constexpr At kAt{1};
constexpr size_t kVariables = 4;
constexpr size_t kLongest = 32767;
// Generous room for the blocks' own headers: a few per live string.
constexpr size_t kRoomForHeaders = 1024;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  HALDUP_MODEL bool empty() const { return at_ >= size_; }
  HALDUP_MODEL uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  HALDUP_MODEL int16_t Int16() {
    uint16_t low = Byte();
    return static_cast<int16_t>(low | (uint16_t{Byte()} << 8));
  }
  // Bytes up to a zero byte (or the end), in the input itself.
  HALDUP_MODEL std::string_view Text() {
    const size_t start = at_;
    while (at_ < size_ && data_[at_] != 0) ++at_;
    const std::string_view text(reinterpret_cast<const char*>(data_) + start, at_ - start);
    if (at_ < size_) ++at_;  // the zero byte
    return text;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

HALDUP_MODEL void Check(bool ok) {
  if (!ok) std::abort();
}

// Strings up to this length are always compared in full; longer ones by
// their length and three windows of kWindow bytes.
constexpr size_t kWindow = 32;
constexpr size_t kShort = 8 * kWindow;

HALDUP_MODEL bool SameSample(std::string_view s, std::string_view m, size_t salt) {
  const size_t n = m.size();
  if (s.size() != n) return false;
  if (n <= kShort) return s == m;
  const size_t middle = (salt * 1021 + 17) % (n - kWindow);
  return s.substr(0, kWindow) == m.substr(0, kWindow) && s.substr(n - kWindow) == m.substr(n - kWindow) &&
         s.substr(middle, kWindow) == m.substr(middle, kWindow);
}

// The model's search: the first occurrence of f in s at or after p (1-based).
HALDUP_MODEL int Search(int p, const std::string& s, const std::string& f) {
  if (s.empty() || p > static_cast<int>(s.size())) return 0;
  if (f.empty()) return p;
  size_t found = s.find(f, static_cast<size_t>(p - 1));
  return found == std::string::npos ? 0 : static_cast<int>(found) + 1;
}

// The bytes the live strings hold.
template <size_t n>
HALDUP_MODEL size_t Live(const std::array<std::string, n>& model) {
  size_t bytes = 0;
  for (const std::string& m : model) bytes += m.size();
  return bytes;
}

}  // namespace

// The driver is the harness too: the fuzzer's features are those of the
// string operations it calls.
extern "C" HALDUP_MODEL int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One space for every input, made new at each: its arena and tables are
  // then allocated once.
  static StringSpace space;
  space.Clear();
  Strings strings(space);
  std::array<ByteString, kVariables> var;
  // The model's strings keep their room from one input to the next.
  static std::array<std::string, kVariables> model = [] {
    std::array<std::string, kVariables> m;
    for (std::string& s : m) s.reserve(kLongest + 1);
    return m;
  }();
  for (std::string& m : model) m.clear();
  Input in(data, size);

  for (int step = 0; step < 64 && !in.empty(); ++step) {
    const uint8_t op = in.Byte() % 12;
    const size_t a = in.Byte() % kVariables, b = in.Byte() % kVariables;
    size_t requested = 0;  // at most the bytes the new string asks for
    try {
      for (size_t i = 0; i < kVariables; ++i) Check(SameSample(var[i].view(), model[i], step));
      switch (op) {
        case 0: {  // a = text
          const std::string_view text = in.Text();
          requested = text.size();
          var[a] = strings.Text(text, kAt);
          model[a].assign(text);
          break;
        }
        case 1: {  // a = left part (b, n)
          int16_t n = in.Int16();
          requested = model[b].size();
          ByteString r = strings.Left(var[b], n, kAt);
          Check(n >= 0);
          const std::string_view expected = std::string_view(model[b]).substr(0, static_cast<size_t>(n));
          Check(r.view() == expected);
          var[a] = std::move(r);
          model[a].assign(expected);
          break;
        }
        case 2: {  // a = middle part (b, p, n)
          int16_t p = in.Int16(), n = in.Int16();
          requested = model[b].size();
          ByteString r = strings.Middle(var[b], p, n, kAt);
          Check(p >= 1 && n >= 0);
          const std::string_view expected =
              static_cast<size_t>(p) > model[b].size()
                  ? std::string_view()
                  : std::string_view(model[b]).substr(static_cast<size_t>(p - 1), static_cast<size_t>(n));
          Check(r.view() == expected);
          var[a] = std::move(r);
          model[a].assign(expected);
          break;
        }
        case 3: {  // a = a + b
          const size_t total = model[a].size() + model[b].size();
          requested = total;
          ByteString r = strings.Concat(var[a], var[b], kAt);
          Check(total <= kLongest);
          model[a].append(model[b]);
          var[a] = std::move(r);
          Check(var[a].view() == model[a]);
          break;
        }
        case 4: {  // overwrite (a, p, n, b)
          int16_t p = in.Int16(), n = in.Int16();
          Strings::Overwrite(var[a], p, n, var[b], kAt);
          Check(p >= 1 && n >= 0);
          if (static_cast<size_t>(p) <= model[a].size()) {
            size_t moved = std::min({model[b].size(), static_cast<size_t>(n), model[a].size() - p + 1});
            model[a].replace(static_cast<size_t>(p - 1), moved, std::string_view(model[b]).substr(0, moved));
            Check(var[a].view().substr(static_cast<size_t>(p - 1), moved) ==
                  std::string_view(model[a]).substr(static_cast<size_t>(p - 1), moved));
          }
          break;
        }
        case 5: {  // search (p, a, b)
          int16_t p = in.Int16();
          int16_t found = Strings::Search(p, var[a], var[b], kAt);
          Check(p >= 1);
          Check(found == Search(p, model[a], model[b]));
          break;
        }
        case 6: {  // a = repeat (n, code)
          int16_t n = in.Int16();
          int16_t code = in.Int16();
          requested = n > 0 ? static_cast<size_t>(n) : 0;
          ByteString r = strings.Repeat(n, code, kAt);
          Check(n >= 0 && code >= 0 && code <= 255);
          model[a].assign(static_cast<size_t>(n), static_cast<char>(code));
          Check(r.view() == model[a]);
          var[a] = std::move(r);
          break;
        }
        case 7: {  // comparison
          int c = Strings::Compare(var[a], var[b]);
          int expected = model[a].compare(model[b]);  // char_traits<char> compares as unsigned
          Check((c < 0) == (expected < 0) && (c == 0) == (expected == 0));
          break;
        }
        case 8: {  // code, unpack 16, unpack 32
          const std::string& s = model[a];
          if (!s.empty()) Check(Strings::Code(var[a], kAt) == static_cast<uint8_t>(s[0]));
          if (s.size() >= 2) Check(Strings::Unpack16(var[a], kAt) == static_cast<int16_t>(
                                       static_cast<uint8_t>(s[0]) | (static_cast<uint8_t>(s[1]) << 8)));
          if (s.size() >= 4) {
            uint32_t v = 0;
            for (int i = 0; i < 4; ++i) v |= uint32_t{static_cast<uint8_t>(s[i])} << (8 * i);
            Check(Strings::Unpack32(var[a], kAt) == static_cast<int32_t>(v));
          }
          if (s.size() < 4) {
            Strings::Unpack32(var[a], kAt);
            std::abort();  // error 5 expected
          }
          break;
        }
        case 9: {  // a = pack 32 (x), round trip through unpack 32
          int32_t x = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(in.Int16())) << 16 |
                                           static_cast<uint16_t>(in.Int16()));
          requested = 4;
          ByteString r = strings.Pack32(x, kAt);
          Check(r.length() == 4 && Strings::Unpack32(r, kAt) == x);
          model[a].assign(r.view());
          var[a] = std::move(r);
          break;
        }
        case 10: {  // a = copy of b
          requested = model[b].size();
          ByteString r = strings.Copy(var[b], kAt);
          model[a] = model[b];
          Check(r.view() == model[a]);
          var[a] = std::move(r);
          break;
        }
        default:  // a dies
          var[a] = ByteString();
          model[a].clear();
          break;
      }
    } catch (const RuntimeError& e) {
      // Only the errors the operations name; a full space only when the live
      // strings, with what the new one needs, come near the space's size.
      Check(e.number() == kBadArgument || e.number() == kStringSpaceFull || e.number() == kStringTooLong);
      if (e.number() == kStringSpaceFull) Check(Live(model) + requested + kRoomForHeaders > kStringSpaceSize);
    }
  }
  for (size_t i = 0; i < kVariables; ++i) Check(var[i].view() == model[i]);
  return 0;
}
