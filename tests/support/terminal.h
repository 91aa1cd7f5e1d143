// Running a program on a pseudo-terminal and rendering what it showed, the way
// a user at an xterm-like terminal would see it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tests/support/process.h"

namespace haldup::testing {

// One character cell of the rendered screen.
struct Cell {
  char32_t ch = U' ';  // U'\0' for the right half of a double-width character
  int fg = -1;         // palette index (0-15 for the basic colours), -1 = default colour
  int bg = -1;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
};

struct TerminalOptions {
  int rows = 25, cols = 80;
  std::string cwd;             // working directory of the child (the test's own when empty)
  bool stdout_apart = false;   // fd 1 goes to a pipe (captured in TerminalRun::out) instead of the pty
  std::string interrupt_when;  // when the raw output first contains this text, send Ctrl-C (0x03) to the pty
  // When the raw output first contains this text, the child is stopped, and
  // once it has stopped and all it wrote has been read, the screen so far is
  // rendered into TerminalRun::snapshot and at_snapshot (when set) looks at
  // what the run has done so far; then the child goes on.
  std::string snapshot_when;
  std::function<void()> at_snapshot;
  int timeout_ms = 120000;
};

struct TerminalRun {
  int exit_status = -1;                  // exit code, or 128 + signal
  std::vector<std::string> rows;         // screen rows as UTF-8, trailing blanks removed, all `rows` rows present
  std::vector<std::vector<Cell>> cells;  // rows x cols
  int cursor_row = 0, cursor_col = 0;    // 0-based, as the renderer reports
  std::string out;                       // fd 1 bytes when stdout_apart
  std::string raw;                       // every byte the terminal received
  bool interrupted = false;              // Ctrl-C was sent
  std::vector<std::string> snapshot;     // the rows at snapshot_when, as `rows` (empty if never seen)
  bool snapshot_while_running = false;   // the child had not yet exited at the snapshot
  // The bytes of `raw` that the snapshot shows. The child is stopped where it
  // stands, which may be inside a write to the terminal: the last text may
  // then show in part, over the one before it.
  size_t snapshot_bytes = 0;

  // The screen as text: rows joined by '\n', trailing empty rows removed.
  std::string Screen() const;
};

// Runs `program` with `args` as argv[1..] on a new pseudo-terminal of
// options.rows x options.cols, which is the child's controlling terminal and
// its stdin and stderr (and stdout unless stdout_apart); the child leads its
// own session and is the terminal's foreground process group, so /dev/tty
// opens and Ctrl-C raises SIGINT. TERM is "xterm". The terminal is raw apart
// from signal keys: no echo, no line editing and no output processing, so the
// program's bytes reach the screen unchanged (a line end must be CR LF).
// The output is read until the child has exited and the terminal has closed,
// then rendered. Fails the test when the program cannot be started or, after
// timeout_ms, kills it and fails the test; what it showed is still rendered.
TerminalRun RunInTerminal(const std::string& program, const std::vector<std::string>& args,
                          const TerminalOptions& options = {});

// The same for code of this program: `body` runs in a child (forked, and
// ended with _exit as `body` returns, with its result as the exit status),
// on the terminal and with the streams that RunInTerminal gives a program,
// in options.cwd when it is set. The child has this process's memory and
// descriptors, and its environment.
TerminalRun RunInTerminal(const std::function<int()>& body, const TerminalOptions& options = {});

// Renders `bytes` on a fresh screen of `rows` x `cols` exactly as RunInTerminal
// does (fills rows, cells and cursor; leaves the other fields alone).
void RenderScreen(const std::string& bytes, int rows, int cols, TerminalRun& into);

// What a run of *1 on MakeBmp(1024, rows) in `dir`, with standard output kept
// apart, leaves when Ctrl+C ended it under way: status 255, nothing on
// standard output, "^C" on the progress row (after the progress text, or where
// the terminal's flush of the output in flight cut it) with the cursor at the
// start of the next row, in out.bmp whole doubled rows (some, not all), and
// no out.tmp.
void ExpectDoublingEndedByCtrlC(const TerminalRun& run, const TempDir& dir, int rows);

}  // namespace haldup::testing
