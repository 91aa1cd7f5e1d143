/*
 * Resamples one row per call: HalveRow reads 2 * new_width bytes from each input row, DoubleRow
 * writes 2 * width bytes and needs a separate output.
 */
#include "job/rows.h"

namespace haldup::rows {

void HalveRow(const uint8_t* first, const uint8_t* second, uint8_t* output, int32_t new_width) {
  for (int32_t x = 0; x < new_width; ++x) {
    output[x] = BlockAverage(first[2 * x], first[2 * x + 1], second[2 * x], second[2 * x + 1]);
  }
}

void DoubleRow(const uint8_t* input, uint8_t* output, int32_t width) {
  for (int32_t x = 0; x < width; ++x) {
    output[2 * x] = input[x];
    output[2 * x + 1] = input[x];
  }
}

}  // namespace haldup::rows
