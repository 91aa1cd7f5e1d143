/*
 * Names each edition's program and picks the stream that holds its output when there is no
 * terminal.
 */
#include "tests/support/editions.h"

#include <gtest/gtest.h>

namespace haldup::testing {

const char* ProgramName(Edition edition) {
  switch (edition) {
    case Edition::kA:
      return "haldup-a";
    case Edition::kB:
      return "haldup-b";
    case Edition::kC:
      return "haldup-c";
  }
  return "";
}

std::string ShownWithoutATerminal(Edition edition, const ProcessResult& run) {
  const bool on_stdout = edition == Edition::kA;
  // A mismatch is recorded without ending the test, so the chosen stream is still returned.
  EXPECT_EQ(on_stdout ? run.err : run.out, "") << ProgramName(edition) << " wrote to the other stream";
  return on_stdout ? run.out : run.err;
}

}  // namespace haldup::testing
