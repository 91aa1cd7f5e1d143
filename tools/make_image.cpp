// Writes an 8-bit BMP with a grey palette and packed rows, for samples, tests
// and benchmarks: make_image WIDTH HEIGHT FILE
// The pixels form a diagonal gradient with a checker pattern, so halving and
// doubling change them visibly.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make_image WIDTH HEIGHT FILE\n");
    return 2;
  }
  const long width = std::strtol(argv[1], nullptr, 10);
  const long height = std::strtol(argv[2], nullptr, 10);
  if (width < 1 || height < 1 || width > 65536 || height > 65536) {
    std::fprintf(stderr, "make_image: width and height must be 1 to 65536\n");
    return 2;
  }
  std::vector<uint8_t> header(1078, 0);
  header[0] = 'B';
  header[1] = 'M';
  Put32(header, 2, static_cast<uint32_t>(1078 + width * height));
  Put32(header, 10, 1078);
  Put32(header, 14, 40);
  Put32(header, 18, static_cast<uint32_t>(width));
  Put32(header, 22, static_cast<uint32_t>(height));
  header[26] = 1;
  header[28] = 8;
  Put32(header, 34, static_cast<uint32_t>(width * height));
  Put32(header, 38, 2835);
  Put32(header, 42, 2835);
  Put32(header, 46, 256);
  for (int i = 0; i < 256; ++i) {
    header[54 + 4 * i] = header[55 + 4 * i] = header[56 + 4 * i] = static_cast<uint8_t>(i);
  }
  FILE* out = std::fopen(argv[3], "wb");
  if (!out) {
    std::perror(argv[3]);
    return 1;
  }
  std::fwrite(header.data(), 1, header.size(), out);
  std::vector<uint8_t> row(static_cast<size_t>(width));
  for (long y = 0; y < height; ++y) {
    for (long x = 0; x < width; ++x) {
      long g = (x * 255 / width + y * 255 / height) / 2;
      bool checker = ((x / 8) + (y / 8)) % 2 == 0;
      row[static_cast<size_t>(x)] = static_cast<uint8_t>(checker ? g : 255 - g);
    }
    std::fwrite(row.data(), 1, row.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
