// A text in a field of fixed size, as the run states hold their names: the
// bytes and their length, in the field itself, with nothing on the heap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>  // std::char_traits too
#include <type_traits>

namespace haldup::job {

// A field of kField bytes holds a text of up to kField - 1 bytes and the
// terminator after it, as the editions' text fields of 80 or 256 characters
// do. It starts empty. Copying one field to another of its size copies the
// bytes into the other's own storage (`state.source_name = state.temp_name`).
template <size_t kField>
class TextField {
  static_assert(kField >= 1 && kField <= UINT16_MAX, "a field holds at least its terminator");

 public:
  // The longest text the field holds.
  static constexpr size_t kLongest = kField - 1;

  constexpr TextField() = default;

  // Holds `text`, or, when it is longer than kLongest, its first kLongest
  // bytes; false when it was cut. `text` may lie in this field's own bytes
  // (Room).
  constexpr bool Assign(std::string_view text) {
    length_ = 0;
    return Append(text);
  }
  // Appends as much of `text` as fits; false when it was cut.
  constexpr bool Append(std::string_view text) {
    const size_t room = kLongest - length_;
    const size_t taken = text.size() < room ? text.size() : room;
    if (std::is_constant_evaluated()) {
      // A text made at compile time is never this field's own.
      for (size_t i = 0; i < taken; ++i) bytes_[length_ + i] = text[i];
    } else {
      // move, not copy: the text may be part of this field.
      std::char_traits<char>::move(bytes_ + length_, text.data(), taken);
    }
    length_ = static_cast<uint16_t>(length_ + taken);
    bytes_[length_] = '\0';
    return taken == text.size();
  }
  constexpr bool Append(char c) { return Append(std::string_view(&c, 1)); }

  constexpr std::string_view view() const { return std::string_view(bytes_, length_); }
  constexpr operator std::string_view() const { return view(); }
  constexpr size_t size() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  constexpr char operator[](size_t i) const { return bytes_[i]; }
  friend constexpr bool operator==(const TextField& a, std::string_view b) { return a.view() == b; }

  // The field's bytes, for a call that writes a text of at most kLongest
  // bytes there and yields a view of what it wrote: Assign that view then.
  std::span<char> Room() { return std::span<char>(bytes_, kLongest); }

 private:
  char bytes_[kField] = {};
  uint16_t length_ = 0;
};

}  // namespace haldup::job
