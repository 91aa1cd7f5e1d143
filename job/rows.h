// The row arithmetic of halving and doubling, shared by every edition.
#pragma once

#include <cstdint>

namespace haldup::rows {

// Halving: output[x] is the rounded average (halves up) of the 2 x 2 block
// first[2x], first[2x+1], second[2x], second[2x+1], for x < new_width.
void HalveRow(const uint8_t* first, const uint8_t* second, uint8_t* output, int32_t new_width);

// Doubling: output[2x] = output[2x+1] = input[x], for x < width.
void DoubleRow(const uint8_t* input, uint8_t* output, int32_t width);

// One block: s / 4 rounded to the nearest integer, halves rounded up; at most 255.
inline uint8_t BlockAverage(unsigned a, unsigned b, unsigned c, unsigned d) {
  // s / 4, plus one when s mod 4 is 2 or 3: that is (s + 2) / 4.
  return static_cast<uint8_t>((a + b + c + d + 2) >> 2);
}

}  // namespace haldup::rows
