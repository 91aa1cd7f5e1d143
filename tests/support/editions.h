// The three editions, for tests that expect each one's own form of a shared
// behaviour.
#pragma once

#include <string>

#include "tests/support/process.h"

namespace haldup::testing {

enum class Edition { kA, kB, kC };

inline constexpr Edition kEditions[] = {Edition::kA, Edition::kB, Edition::kC};

// The deliverable's name: "haldup-a", "haldup-b" or "haldup-c".
const char* ProgramName(Edition edition);

// What a run without a terminal showed: edition A's standard output, or the
// standard error that stands in for the screen of editions B and C. Expects
// the other stream to be empty.
std::string ShownWithoutATerminal(Edition edition, const ProcessResult& run);

}  // namespace haldup::testing
