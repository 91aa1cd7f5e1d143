// HOSTARGS.EXE ...
//
// The DOS host's command line (host::Arguments over the start-up's argv,
// host::CommandTail over the PSP) as a program of this run-time gets it.
// Writes to standard output "argc N", one "[WORD]" line for each argument
// the host gives, and "tail [TAIL]"; a tab shows as "\t".
#include "host/command_line.h"
#include "tests/dosbox/programs/words.h"

using haldup::dosbox_test::Line;

namespace {

void Show(Line& line, std::string_view text) {
  for (char c : text) {
    if (c == '\t') {
      line.Text("\\t");
    } else {
      line.Char(c);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  static const haldup::host::Arguments args(argc, argv);
  static const haldup::host::CommandTail tail(argc, argv);
  Line count;
  count.Text("argc ").Number(argc);
  count.WriteTo(1);
  for (std::string_view arg : args.list()) {
    Line line;
    line.Text("[");
    Show(line, arg);
    line.Text("]");
    line.WriteTo(1);
  }
  Line rest;
  rest.Text("tail [");
  Show(rest, tail.view());
  rest.Text("]");
  rest.WriteTo(1);
  return 0;
}
