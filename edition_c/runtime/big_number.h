// Unsigned big integers in fixed storage, for the exact decimal conversions of
// edition C's numbers (extended.h's decimal parse, the decimal text of
// decimal_text.h): each works in the run's two work numbers, one conversion at
// a time (a run is one thread).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace haldup::c_runtime {

class BigNumber {
 public:
  // The widest number a conversion makes: the decimal parse's numerator, a
  // kept digit string of 11521 digits shifted level with the largest
  // denominator it divides by, 5^16472 and 68 bits more (38315 bits).
  static constexpr size_t kLimbs = 1200;

  bool IsZero() const { return size_ == 0; }
  void SetZero() { size_ = 0; }
  void Set(uint64_t v) {
    size_ = 0;
    for (; v != 0; v >>= 32) limbs_[size_++] = static_cast<uint32_t>(v);
  }
  // this = this x factor + addend.
  void MultiplyAdd(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (size_t i = 0; i < size_; ++i) {
      const uint64_t p = uint64_t{limbs_[i]} * factor + carry;
      limbs_[i] = static_cast<uint32_t>(p);
      carry = p >> 32;
    }
    if (carry != 0) limbs_[size_++] = static_cast<uint32_t>(carry);
  }
  void MultiplyByPowerOfFive(int64_t power) {
    static constexpr uint32_t kPowers[] = {1,       5,        25,        125,        625,
                                           3125,    15625,    78125,     390625,     1953125,
                                           9765625, 48828125, 244140625, 1220703125};
    for (; power >= 13; power -= 13) MultiplyAdd(kPowers[13], 0);
    if (power > 0) MultiplyAdd(kPowers[power], 0);
  }
  void MultiplyByPowerOfTen(int64_t power) {
    static constexpr uint32_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    for (; power >= 9; power -= 9) MultiplyAdd(1000000000u, 0);
    if (power > 0) MultiplyAdd(kPowers[power], 0);
  }
  int64_t BitLength() const {
    if (size_ == 0) return 0;
    return static_cast<int64_t>(size_) * 32 - std::countl_zero(limbs_[size_ - 1]);
  }
  void ShiftLeft(int64_t bits) {
    if (size_ == 0 || bits == 0) return;
    const auto whole = static_cast<size_t>(bits / 32);
    const int part = static_cast<int>(bits % 32);
    if (whole > 0) {
      for (size_t i = size_; i-- > 0;) limbs_[i + whole] = limbs_[i];
      for (size_t i = 0; i < whole; ++i) limbs_[i] = 0;
      size_ += whole;
    }
    if (part != 0) {
      uint32_t carry = 0;
      for (size_t i = whole; i < size_; ++i) {
        const uint32_t next = limbs_[i] >> (32 - part);
        limbs_[i] = (limbs_[i] << part) | carry;
        carry = next;
      }
      if (carry != 0) limbs_[size_++] = carry;
    }
  }
  // -1, 0, 1 comparing this with other x 2^shift.
  int CompareShifted(const BigNumber& other, int64_t shift) const {
    const int64_t mine = BitLength();
    const int64_t theirs = other.IsZero() ? 0 : other.BitLength() + shift;
    if (mine != theirs) return mine < theirs ? -1 : 1;
    for (int64_t bit = mine - 1; bit >= 0;) {
      // Compare 32 bits at a time, aligned to this number's limbs.
      const uint32_t a = Bits32(bit);
      const uint32_t b = other.Bits32(bit - shift);
      if (a != b) return a < b ? -1 : 1;
      bit -= 32;
    }
    return 0;
  }
  // this -= other x 2^shift (this >= other x 2^shift).
  void SubtractShifted(const BigNumber& other, int64_t shift) {
    int64_t borrow = 0;
    for (size_t i = 0; i < size_; ++i) {
      const int64_t top = static_cast<int64_t>(i) * 32 + 31;
      const int64_t d = int64_t{limbs_[i]} - int64_t{other.Bits32(top - shift)} - borrow;
      borrow = d < 0 ? 1 : 0;
      limbs_[i] = static_cast<uint32_t>(d);
    }
    while (size_ > 0 && limbs_[size_ - 1] == 0) --size_;
  }

 private:
  // The 32 bits whose highest is `top` (bits below 0 or beyond the number: 0).
  uint32_t Bits32(int64_t top) const {
    uint32_t v = 0;
    const int64_t low = top - 31;
    for (int64_t limb = (low > 0 ? low : 0) / 32; limb <= top / 32 && top >= 0; ++limb) {
      if (static_cast<size_t>(limb) >= size_) break;
      const uint64_t word = limbs_[static_cast<size_t>(limb)];
      const int64_t at = limb * 32 - low;  // where the limb's bit 0 lands in v
      if (at >= 0) {
        if (at < 32) v |= static_cast<uint32_t>(word << at);
      } else if (at > -32) {
        v |= static_cast<uint32_t>(word >> -at);
      }
    }
    return v;
  }

  uint32_t limbs_[kLimbs] = {};  // zero: the work numbers start in zeroed storage
  size_t size_ = 0;
};

// The run's two work numbers.
BigNumber& FirstWorkNumber();
BigNumber& SecondWorkNumber();

}  // namespace haldup::c_runtime
