// The record-file layer on the hot path of a row: one-byte requests reading a
// source row, writing a target row, and the row's flush to the host that lets
// a failed write show before the next row starts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "dos/files.h"
#include "edition_b/record_file.h"

namespace haldup::edition_b {
namespace {

constexpr int kRows = 512;  // rows in the benchmark's source file

std::string TempFile(size_t bytes) {
  std::string name = "/tmp/haldup-bench-records-XXXXXX";
  int fd = mkstemp(name.data());
  std::vector<char> fill(bytes, '\x5A');
  if (fd < 0 || write(fd, fill.data(), fill.size()) != static_cast<ssize_t>(fill.size())) std::abort();
  close(fd);
  return name;
}

// A row of `width` bytes read one byte per request, row after row.
void BM_RowReadByRequests(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const std::string name = TempFile(1078 + static_cast<size_t>(width) * kRows);
  dos::Files files(host::RealFileSystem());
  RecordFile source(files);
  if (source.Open(name, 1) != kIoOk) std::abort();
  std::vector<uint8_t> row(static_cast<size_t>(width));
  int r = 0;
  for (auto _ : state) {
    if (source.Seek(static_cast<uint32_t>(1078 + r * width)) != kIoOk) std::abort();
    for (int x = 0; x < width; ++x) {
      if (source.Read(&row[static_cast<size_t>(x)]) != kIoOk) std::abort();
    }
    benchmark::DoNotOptimize(row.data());
    r = (r + 1) % kRows;
  }
  state.SetBytesProcessed(state.iterations() * width);
  source.Close();
  unlink(name.c_str());
}
BENCHMARK(BM_RowReadByRequests)->Arg(1024)->Arg(2048);

// A row of `width` bytes written one byte per request; with flush, the row is
// then handed to the host, as the scaling pass does after every row.
void RowWrite(benchmark::State& state, bool flush) {
  const int width = static_cast<int>(state.range(0));
  const std::string name = TempFile(0);
  dos::Files files(host::RealFileSystem());
  RecordFile target(files);
  if (target.Open(name, 1) != kIoOk) std::abort();
  std::vector<uint8_t> row(static_cast<size_t>(width), 0x33);
  int r = 0;
  for (auto _ : state) {
    // Rewrites the same stretch of the file, so that it does not grow.
    if (r == 0 && target.Seek(1078) != kIoOk) std::abort();
    for (int x = 0; x < width; ++x) {
      if (target.Write(&row[static_cast<size_t>(x)]) != kIoOk) std::abort();
    }
    if (flush && target.Flush() != kIoOk) std::abort();
    r = (r + 1) % kRows;
  }
  state.SetBytesProcessed(state.iterations() * width);
  target.Close();
  unlink(name.c_str());
}

void BM_RowWriteByRequests(benchmark::State& state) { RowWrite(state, false); }
void BM_RowWriteByRequestsAndFlush(benchmark::State& state) { RowWrite(state, true); }
BENCHMARK(BM_RowWriteByRequests)->Arg(1024)->Arg(4096);
BENCHMARK(BM_RowWriteByRequestsAndFlush)->Arg(1024)->Arg(4096);

}  // namespace
}  // namespace haldup::edition_b
