// The run-time layer on the hot path of a row: a row read (position set and
// byte read of a whole row), a row overwrite in place, and the number write of
// the progress text.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "edition_c/runtime/runtime.h"

namespace haldup::c_runtime {
namespace {

constexpr At kAt{1};
constexpr int kRows = 512;  // rows in the benchmark's source file

// A console that drops everything: the cost measured is the layer's.
class NullConsole final : public host::Console {
 public:
  void Out(std::string_view) override {}
  void Err(std::string_view) override {}
  bool HasTerminal() override { return true; }
  void Screen(std::span<const host::ScreenOp> ops) override { benchmark::DoNotOptimize(ops.data()); }
  int TerminalWidth() override { return 80; }
  void DiscardInput() override {}
  void CatchBreak() override {}
  bool TakeBreak() override { return false; }
};

std::string SourceFile(int width) {
  std::string name = "/tmp/haldup-bench-rows-XXXXXX";
  int fd = mkstemp(name.data());
  std::vector<char> bytes(1078 + static_cast<size_t>(width) * kRows, '\x5A');
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  close(fd);
  return name;
}

// Position set and byte read of one row, row after row, as a halving pass
// reads its source; the previous row string dies as the new one is stored.
void BM_RowRead(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const std::string name = SourceFile(width);
  dos::Files dos(host::RealFileSystem());
  StringSpace space;
  FileTable files(dos, space);
  files.BinaryOpen(name, 1, kAt);
  ByteString first, second;
  int row = 0;
  for (auto _ : state) {
    files.PositionSet(1, 1078.0L + static_cast<Real>(row) * width, kAt);
    first = files.ByteRead(1, width, kAt);
    files.PositionSet(1, 1078.0L + static_cast<Real>(row + 1) * width, kAt);
    second = files.ByteRead(1, width, kAt);
    benchmark::DoNotOptimize(first.ByteAt(0));
    row = (row + 2) % kRows;
  }
  state.SetBytesProcessed(state.iterations() * 2 * width);
  state.counters["compactions/row"] =
      benchmark::Counter(static_cast<double>(space.compactions()) / static_cast<double>(state.iterations()));
  files.CloseAll();
  std::remove(name.c_str());
}
BENCHMARK(BM_RowRead)->Arg(640)->Arg(4096)->Arg(8192);

// The output row rewritten in place, byte by byte through overwrite with the
// character of each code, as the row loops do.
void BM_RowOverwrite(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  StringSpace space;
  Strings strings(space);
  ByteString output = strings.Repeat(width, 0, kAt);
  std::vector<ByteString> character;
  for (int code = 0; code < 256; ++code) character.push_back(strings.Character(code, kAt));
  for (auto _ : state) {
    for (int x = 1; x <= width; ++x) Strings::Overwrite(output, x, 1, character[static_cast<size_t>(x & 255)], kAt);
    benchmark::DoNotOptimize(output.ByteAt(0));
  }
  state.SetBytesProcessed(state.iterations() * width);
}
BENCHMARK(BM_RowOverwrite)->Arg(640)->Arg(4096);

// The whole row at once: overwrite (t, 1, w, s).
void BM_RowOverwriteWhole(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  StringSpace space;
  Strings strings(space);
  ByteString output = strings.Repeat(width, 0, kAt);
  ByteString row = strings.Repeat(width, 7, kAt);
  for (auto _ : state) {
    Strings::Overwrite(output, 1, width, row, kAt);
    benchmark::DoNotOptimize(output.ByteAt(0));
  }
  state.SetBytesProcessed(state.iterations() * width);
}
BENCHMARK(BM_RowOverwriteWhole)->Arg(4096);

// The progress text: column move to 1, number write, text write.
void BM_NumberWrite(benchmark::State& state) {
  NullConsole null;
  Console console(null);
  int percentage = 0;
  for (auto _ : state) {
    console.ColumnMove(1, kAt);
    console.NumberWrite(percentage);
    console.TextWrite("%   ");
    percentage = (percentage + 1) % 101;
  }
}
BENCHMARK(BM_NumberWrite);

}  // namespace
}  // namespace haldup::c_runtime
