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
//
// The model is plain code of this file alone: fixed buffers, block
// comparisons and memmem. It calls no library template, whose code would be
// instrumented for coverage and add the model's own branches to the fuzzer's
// features, and no memcmp, whose fuzzer hook walks the bytes once more on
// every call.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "edition_c/runtime/run_error.h"
#include "edition_c/runtime/string_space.h"
#include "edition_c/runtime/strings.h"
#include "fuzz/model.h"

using namespace haldup::c_runtime;

namespace {

constexpr At kAt{1};
constexpr size_t kVariables = 4;
// The most steps of one input: enough to fill the space several times over
// (one step can make 32767 bytes), compact it and reach every error, and a
// bound on what one of the fuzzer's long inputs costs.
constexpr int kMostSteps = 32;
constexpr size_t kLongest = 32767;
// The most bytes that the searches of one input may look at in all, four
// searches through the longest string; an input ends at the search that would
// go past it. A search is the one step whose cost grows with a string that an
// earlier step made, and the fuzzer's inputs repeat it from place after place
// of one long string.
constexpr size_t kMostSearched = 4 * kLongest;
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
  // A count or position, by a first byte that says which: any 16-bit value
  // (below 0 for half of them), any of 0 to 32767, or (half the time) 0 to
  // 255. Most steps then get past the argument checks (error 5, a throw that
  // costs more than the step) to the strings, and short strings and places
  // near the start are as common as all the others.
  HALDUP_MODEL int16_t Count() {
    switch (Byte() % 4) {
      case 0:
        return Int16();
      case 1:
        return static_cast<int16_t>(Int16() & 0x7fff);
      default:
        return Byte();
    }
  }
  // A character code: 0 to 255 unless bits 8 to 14 are all set, which gives
  // one out of range above (32512 and up) or below (-256 to -1).
  HALDUP_MODEL int16_t Code() {
    const auto raw = static_cast<uint16_t>(Int16());
    return static_cast<int16_t>((raw & 0x7f00) == 0x7f00 ? raw : raw & 0xff);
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

// How many of the n bytes at a and b are the same before the first that
// differs (n when none does), a block of 64 at a time.
HALDUP_MODEL_LOOP size_t SamePrefix(const char* a, const char* b, size_t n) {
  size_t i = 0;
  for (; i + 64 <= n; i += 64) {
    uint64_t differ = 0;
    for (size_t k = 0; k < 64; k += 8) {
      uint64_t x, y;
      std::memcpy(&x, a + i + k, 8);
      std::memcpy(&y, b + i + k, 8);
      differ |= x ^ y;
    }
    if (differ != 0) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

HALDUP_MODEL_LOOP bool SameBytes(const char* a, const char* b, size_t n) { return SamePrefix(a, b, n) == n; }

HALDUP_MODEL bool Same(std::string_view s, std::string_view m) {
  return s.size() == m.size() && SameBytes(s.data(), m.data(), m.size());
}

// The bytes of a string of the space are had through its accessor, copied out
// into room of the model's own.
HALDUP_MODEL std::string_view Out(const ByteString& s, size_t from, size_t count) {
  static char bytes[kLongest];
  s.CopyOut(static_cast<int32_t>(from), static_cast<int32_t>(count), bytes);
  return {bytes, count};
}

HALDUP_MODEL bool Same(const ByteString& s, std::string_view m) {
  return static_cast<size_t>(s.length()) == m.size() && Same(Out(s, 0, m.size()), m);
}

// A model string: the bytes a variable should hold, in room of its own.
class Model {
 public:
  HALDUP_MODEL size_t size() const { return size_; }
  HALDUP_MODEL bool empty() const { return size_ == 0; }
  HALDUP_MODEL uint8_t operator[](size_t i) const { return static_cast<uint8_t>(bytes_[i]); }
  HALDUP_MODEL std::string_view view() const { return {bytes_, size_}; }
  // Bytes from `from` (clipped to the end), at most `count`.
  HALDUP_MODEL std::string_view part(size_t from, size_t count) const {
    if (from >= size_) return {};
    return {bytes_ + from, std::min(count, size_ - from)};
  }
  // A stamp that no other state of any model has had: it changes with every
  // change of the bytes.
  HALDUP_MODEL uint64_t version() const { return version_; }
  HALDUP_MODEL void clear() {
    size_ = 0;
    Changed();
  }
  // The text may be a part of this model itself.
  HALDUP_MODEL void assign(std::string_view text) {
    if (!text.empty()) std::memmove(bytes_, text.data(), text.size());
    size_ = text.size();
    Changed();
  }
  HALDUP_MODEL void assign(size_t n, uint8_t code) {
    std::memset(bytes_, code, n);
    size_ = n;
    Changed();
  }
  // Only as far as the room goes: a longer result is an error of the
  // operation, raised before the model is asked.
  HALDUP_MODEL void append(std::string_view text) {
    if (!text.empty()) std::memmove(bytes_ + size_, text.data(), text.size());
    size_ += text.size();
    Changed();
  }
  HALDUP_MODEL void replace(size_t from, std::string_view text) {
    if (!text.empty()) std::memmove(bytes_ + from, text.data(), text.size());
    Changed();
  }

 private:
  HALDUP_MODEL void Changed() {
    static uint64_t stamps = 0;
    version_ = ++stamps;
  }

  char bytes_[kLongest];
  size_t size_ = 0;
  uint64_t version_ = 0;
};

// Strings up to this length are always compared in full; longer ones by
// their length and three windows of kWindow bytes.
constexpr size_t kWindow = 32;
constexpr size_t kShort = 8 * kWindow;

HALDUP_MODEL bool SameSample(const ByteString& s, std::string_view m, size_t salt) {
  const size_t n = m.size();
  if (static_cast<size_t>(s.length()) != n) return false;
  if (n <= kShort) return SameBytes(Out(s, 0, n).data(), m.data(), n);
  const size_t middle = (salt * 1021 + 17) % (n - kWindow);
  return SameBytes(Out(s, 0, kWindow).data(), m.data(), kWindow) &&
         SameBytes(Out(s, n - kWindow, kWindow).data(), m.data() + n - kWindow, kWindow) &&
         SameBytes(Out(s, middle, kWindow).data(), m.data() + middle, kWindow);
}

// The model's search: the first occurrence of f in s at or after p (1-based),
// by the C library's memmem. The fuzzer's inputs often repeat a search on
// strings that have not changed since (memmem can compare f at every place of
// a string that repeats itself): the last answer is kept, and it answers too
// for any place from the last search's to the occurrence it found (or to the
// end, where it found none).
HALDUP_MODEL int Search(int p, const Model& s, const Model& f) {
  if (s.empty() || p > static_cast<int>(s.size())) return 0;
  if (f.empty()) return p;
  static struct {
    uint64_t s = 0, f = 0;
    int p = 0, found = 0;
  } last;
  if (last.s != s.version() || last.f != f.version() || p < last.p || (last.found != 0 && p > last.found)) {
    const std::string_view rest = s.part(static_cast<size_t>(p - 1), s.size());
    const void* found = ::memmem(rest.data(), rest.size(), f.view().data(), f.size());
    last = {s.version(), f.version(), p,
            found == nullptr ? 0 : static_cast<int>(static_cast<const char*>(found) - s.view().data()) + 1};
  }
  return last.found;
}

// Unsigned bytes first, then length: below 0, 0 or above 0.
HALDUP_MODEL_LOOP int Compare(const Model& a, const Model& b) {
  const size_t common = std::min(a.size(), b.size());
  const size_t i = SamePrefix(a.view().data(), b.view().data(), common);
  if (i < common) return a[i] < b[i] ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The bytes the live strings hold.
template <size_t n>
HALDUP_MODEL size_t Live(const std::array<Model, n>& model) {
  size_t bytes = 0;
  for (const Model& m : model) bytes += m.size();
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
  TakeRunError();  // each input starts with no error
  Strings strings(space);
  std::array<ByteString, kVariables> var;
  // The model's strings keep their room from one input to the next.
  static std::array<Model, kVariables> model;
  for (Model& m : model) m.clear();
  Input in(data, size);

  size_t searched = 0;
  bool spent = false;
  for (int step = 0; step < kMostSteps && !in.empty() && !spent; ++step) {
    const uint8_t op = in.Byte() % 12;
    const size_t a = in.Byte() % kVariables, b = in.Byte() % kVariables;
    size_t requested = 0;  // at most the bytes the new string asks for
    {
      for (size_t i = 0; i < kVariables; ++i) Check(SameSample(var[i], model[i].view(), step));
      switch (op) {
        case 0: {  // a = text
          const std::string_view text = in.Text();
          requested = text.size();
          ByteString r = strings.Text(text, kAt);
          if (Failed()) break;
          var[a] = std::move(r);
          model[a].assign(text);
          break;
        }
        case 1: {  // a = left part (b, n)
          int16_t n = in.Count();
          requested = model[b].size();
          ByteString r = strings.Left(var[b], n, kAt);
          if (Failed()) break;
          Check(n >= 0);
          const std::string_view expected = model[b].part(0, static_cast<size_t>(n));
          Check(Same(r, expected));
          var[a] = std::move(r);
          model[a].assign(expected);
          break;
        }
        case 2: {  // a = middle part (b, p, n)
          int16_t p = in.Count(), n = in.Count();
          requested = model[b].size();
          ByteString r = strings.Middle(var[b], p, n, kAt);
          if (Failed()) break;
          Check(p >= 1 && n >= 0);
          const std::string_view expected = model[b].part(static_cast<size_t>(p - 1), static_cast<size_t>(n));
          Check(Same(r, expected));
          var[a] = std::move(r);
          model[a].assign(expected);
          break;
        }
        case 3: {  // a = a + b
          const size_t total = model[a].size() + model[b].size();
          requested = total;
          ByteString r = strings.Concat(var[a], var[b], kAt);
          if (Failed()) break;
          Check(total <= kLongest);
          model[a].append(model[b].view());
          var[a] = std::move(r);
          Check(Same(var[a], model[a].view()));
          break;
        }
        case 4: {  // overwrite (a, p, n, b)
          int16_t p = in.Count(), n = in.Count();
          Strings::Overwrite(var[a], p, n, var[b], kAt);
          if (Failed()) break;
          Check(p >= 1 && n >= 0);
          if (static_cast<size_t>(p) <= model[a].size()) {
            size_t moved = std::min({model[b].size(), static_cast<size_t>(n), model[a].size() - p + 1});
            model[a].replace(static_cast<size_t>(p - 1), model[b].part(0, moved));
            Check(static_cast<size_t>(var[a].length()) == model[a].size());
            Check(SameBytes(Out(var[a], static_cast<size_t>(p - 1), moved).data(), model[a].view().data() + p - 1, moved));
          }
          break;
        }
        case 5: {  // search (p, a, b)
          int16_t p = in.Count();
          if (p >= 1 && static_cast<size_t>(p) <= model[a].size()) {
            searched += model[a].size() - static_cast<size_t>(p) + 1;
            if (searched > kMostSearched) {
              spent = true;
              break;
            }
          }
          int16_t found = Strings::Search(p, var[a], var[b], kAt);
          if (Failed()) break;
          Check(p >= 1);
          Check(found == Search(p, model[a], model[b]));
          break;
        }
        case 6: {  // a = repeat (n, code)
          int16_t n = in.Count();
          int16_t code = in.Code();
          requested = n > 0 ? static_cast<size_t>(n) : 0;
          ByteString r = strings.Repeat(n, code, kAt);
          if (Failed()) break;
          Check(n >= 0 && code >= 0 && code <= 255);
          model[a].assign(static_cast<size_t>(n), static_cast<uint8_t>(code));
          Check(Same(r, model[a].view()));
          var[a] = std::move(r);
          break;
        }
        case 7: {  // comparison
          int c = Strings::Compare(var[a], var[b]);
          int expected = Compare(model[a], model[b]);
          Check((c < 0) == (expected < 0) && (c == 0) == (expected == 0));
          break;
        }
        case 8: {  // code, unpack 16, unpack 32
          const Model& s = model[a];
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
            Check(Failed());  // error 5 expected
          }
          break;
        }
        case 9: {  // a = pack 32 (x), round trip through unpack 32
          int32_t x = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint16_t>(in.Int16())) << 16 |
                                           static_cast<uint16_t>(in.Int16()));
          requested = 4;
          ByteString r = strings.Pack32(x, kAt);
          if (Failed()) break;
          Check(r.length() == 4 && Strings::Unpack32(r, kAt) == x);
          model[a].assign(Out(r, 0, 4));
          var[a] = std::move(r);
          break;
        }
        case 10: {  // a = copy of b
          requested = model[b].size();
          ByteString r = strings.Copy(var[b], kAt);
          if (Failed()) break;
          model[a].assign(model[b].view());
          Check(Same(r, model[a].view()));
          var[a] = std::move(r);
          break;
        }
        default:  // a dies
          var[a] = ByteString();
          model[a].clear();
          break;
      }
    }
    // A failed operation changed nothing: only the errors the operations name;
    // a full space only when the live strings, with what the new one needs,
    // come near the space's size.
    if (std::optional<RuntimeError> e = TakeRunError()) {
      Check(e->number == kBadArgument || e->number == kStringSpaceFull || e->number == kStringTooLong);
      if (e->number == kStringSpaceFull) Check(Live(model) + requested + kRoomForHeaders > kStringSpaceSize);
    }
  }
  for (size_t i = 0; i < kVariables; ++i) Check(Same(var[i], model[i].view()));
  return 0;
}
