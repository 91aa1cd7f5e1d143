/* The yardstick of the whole-program benchmarks: the plainest streaming program
 * that does the editions' job once. It reads the 1078-byte header and each row
 * with stdio, halves (2 x 2 rounded average) or doubles (pixel replication)
 * the row, writes the result and the percentage of rows done, and checks
 * nothing but what it needs not to crash.
 *
 *   yardstick /1|*1 SOURCE TARGET
 *
 * Each file gets a stdio buffer of 256 KiB, as large as the buffer each open
 * file of the editions has, so that both make as many system calls and the
 * comparison is of the work in between. The progress text goes to standard
 * output through stdio's own buffer, as a plain program's printf does.
 * bench/run.sh times each edition against it. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kHeader = 1078, kBuffer = 256 * 1024 };

static int32_t get32(const unsigned char *p) {
  return (int32_t)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

static void put32(unsigned char *p, int32_t v) {
  uint32_t u = (uint32_t)v;
  p[0] = (unsigned char)u;
  p[1] = (unsigned char)(u >> 8);
  p[2] = (unsigned char)(u >> 16);
  p[3] = (unsigned char)(u >> 24);
}

int main(int argc, char **argv) {
  if (argc != 4 || (strcmp(argv[1], "/1") != 0 && strcmp(argv[1], "*1") != 0)) {
    fprintf(stderr, "usage: yardstick /1|*1 SOURCE TARGET\n");
    return 2;
  }
  int halving = argv[1][0] == '/';
  FILE *in = fopen(argv[2], "rb");
  FILE *out = fopen(argv[3], "wb");
  if (!in || !out) {
    perror("yardstick");
    return 1;
  }
  static char in_buffer[kBuffer], out_buffer[kBuffer];
  setvbuf(in, in_buffer, _IOFBF, kBuffer);
  setvbuf(out, out_buffer, _IOFBF, kBuffer);
  unsigned char header[kHeader];
  if (fread(header, 1, kHeader, in) != kHeader) return 1;
  int32_t w = get32(header + 18), h = get32(header + 22);
  if (w <= 0 || h <= 0 || w > 65536) return 1;
  int32_t nw = halving ? w / 2 : w * 2, nh = halving ? h / 2 : h * 2;
  put32(header + 18, nw);
  put32(header + 22, nh);
  put32(header + 34, nw * nh);
  put32(header + 2, nw * nh + kHeader);
  fwrite(header, 1, kHeader, out);

  unsigned char *first = malloc((size_t)w), *second = malloc((size_t)w), *row = malloc((size_t)nw);
  if (!first || !second || !row) return 1;
  int32_t rows = halving ? nh : h;
  for (int32_t r = 0; r < rows; ++r) {
    if (fread(first, 1, (size_t)w, in) != (size_t)w) return 1;
    if (halving) {
      if (fread(second, 1, (size_t)w, in) != (size_t)w) return 1;
      for (int32_t x = 0; x < nw; ++x) {
        row[x] = (unsigned char)((first[2 * x] + first[2 * x + 1] + second[2 * x] + second[2 * x + 1] + 2) >> 2);
      }
      fwrite(row, 1, (size_t)nw, out);
    } else {
      for (int32_t x = 0; x < w; ++x) row[2 * x] = row[2 * x + 1] = first[x];
      fwrite(row, 1, (size_t)nw, out);
      fwrite(row, 1, (size_t)nw, out);
    }
    printf("\r%d%% ", (int)((r + 1) * 100.0 / rows));
  }
  printf("\r\n");
  if (fclose(out) != 0 || ferror(in)) return 1;
  fclose(in);
  return 0;
}
