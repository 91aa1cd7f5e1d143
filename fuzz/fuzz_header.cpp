// The header block's validation and derivation on any 1078 bytes and any new
// size: a block is accepted, at the length of packed rows of its size, exactly
// when its header rules hold (packed rows are never taken for padded ones); the
// derived block differs from the source's only in its four derived fields,
// which hold the size and the wrapping 32-bit products.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "job/header_block.h"

using namespace haldup::header;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::array<uint8_t, kHeaderBlockSize> source{};
  int32_t new_width = 0, new_height = 0;
  if (size >= 8) {
    std::memcpy(&new_width, data, 4);
    std::memcpy(&new_height, data + 4, 4);
    data += 8;
    size -= 8;
  }
  std::memcpy(source.data(), data, size < source.size() ? size : source.size());

  const int64_t packed_length =
      1078 + int64_t{std::max(biWidth(source), 0)} * std::max(biHeight(source), 0);
  const bool accepted = Validate(source, packed_length);
  const bool expected = ReadU16(source.data() + kBiBitCount) == 8 && ReadI32(source.data() + kBfOffBits) == 1078 &&
                        ReadI32(source.data() + kBiCompression) == 0;
  if (accepted != expected) std::abort();

  std::array<uint8_t, kHeaderBlockSize> target = source;
  Derive(target, new_width, new_height);
  if (biWidth(target) != new_width || biHeight(target) != new_height) std::abort();
  const uint32_t size_image = static_cast<uint32_t>(new_width) * static_cast<uint32_t>(new_height);
  if (static_cast<uint32_t>(ReadI32(target.data() + kBiSizeImage)) != size_image) std::abort();
  const uint32_t off_bits = static_cast<uint32_t>(ReadI32(source.data() + kBfOffBits));
  if (static_cast<uint32_t>(ReadI32(target.data() + kBfSize)) != size_image + off_bits) std::abort();
  for (size_t i = 0; i < kHeaderBlockSize; ++i) {
    const bool derived = (i >= kBfSize && i < kBfSize + 4) || (i >= kBiWidth && i < kBiHeight + 4) ||
                         (i >= kBiSizeImage && i < kBiSizeImage + 4);
    if (!derived && target[i] != source[i]) std::abort();
  }
  return 0;
}
