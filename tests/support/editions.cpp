/*
 * Picks the stream that stands for an edition's screen and records a test failure, without
 * stopping, if the other has text.
 */
#include "tests/support/editions.h"

#include <gtest/gtest.h>

namespace haldup::testing {

std::string ShownWithoutATerminal(Edition edition, const ProcessResult& run) {
  const bool on_stdout = edition == Edition::kA;
  EXPECT_EQ(on_stdout ? run.err : run.out, "") << edition.program << " wrote to the other stream";
  return on_stdout ? run.out : run.err;
}

}  // namespace haldup::testing
