#include "job/rows.h"

namespace haldup::rows {

void HalveRow(const uint8_t* first, const uint8_t* second, uint8_t* output, int32_t new_width) {
  for (int32_t x = 0; x < new_width; ++x) {
    output[x] = BlockAverage(first[2 * x], first[2 * x + 1], second[2 * x], second[2 * x + 1]);
  }
}

void DoubleRow(const uint8_t* input, uint8_t* output, int32_t width) {
  // Sixteen pixels a step, written out: the DOS build (16-bit code, built for
  // size, so never unrolled by the compiler) then spends its loop's count,
  // compare and jump once for each 16 pixels instead of once a pixel, some
  // 3.3 instructions a pixel where the plain loop takes 8. Other builds turn
  // the step into a few vector instructions, as they do the plain loop.
  if (width <= 0) return;
  const uint8_t* const blocks_end = input + (width & ~int32_t{15});
  while (input != blocks_end) {
    output[0] = output[1] = input[0];
    output[2] = output[3] = input[1];
    output[4] = output[5] = input[2];
    output[6] = output[7] = input[3];
    output[8] = output[9] = input[4];
    output[10] = output[11] = input[5];
    output[12] = output[13] = input[6];
    output[14] = output[15] = input[7];
    output[16] = output[17] = input[8];
    output[18] = output[19] = input[9];
    output[20] = output[21] = input[10];
    output[22] = output[23] = input[11];
    output[24] = output[25] = input[12];
    output[26] = output[27] = input[13];
    output[28] = output[29] = input[14];
    output[30] = output[31] = input[15];
    input += 16;
    output += 32;
  }
  for (int32_t rest = width & 15; rest > 0; --rest, ++input, output += 2) {
    output[0] = output[1] = input[0];
  }
}

}  // namespace haldup::rows
