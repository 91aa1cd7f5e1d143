// The editions, for tests that run each one or expect one edition's own form
// of a shared behaviour. A test names an edition one way: an Edition value,
// which carries the edition's letter and its program.
#pragma once

#include <string>

#include "tests/support/edition_list.h"
#include "tests/support/process.h"

namespace haldup::testing {

struct Edition {
  char letter;          // as the manual pages name the edition: 'A'
  const char* program;  // its deliverable in the build folder: "haldup-a"

  // The editions that tests expect a form of their own of; each is one of
  // kEditions (a letter that the build's list lacks does not compile).
  static const Edition kA, kB, kC;

  friend constexpr bool operator==(const Edition& a, const Edition& b) { return a.letter == b.letter; }
};

// Every edition the build makes, once each, in the order of its list.
inline constexpr Edition kEditions[] = {HALDUP_TEST_EDITIONS};

namespace edition_list {
consteval Edition Built(char letter) {
  for (const Edition& edition : kEditions) {
    if (edition.letter == letter) return edition;
  }
  return {letter, nullptr};
}
}  // namespace edition_list

inline constexpr Edition Edition::kA = edition_list::Built('A');
inline constexpr Edition Edition::kB = edition_list::Built('B');
inline constexpr Edition Edition::kC = edition_list::Built('C');
static_assert(Edition::kA.program && Edition::kB.program && Edition::kC.program,
              "an edition the tests name is missing from the build's list");

// What a run without a terminal showed: edition A's standard output, or the
// standard error that stands in for the screen of editions B and C. Expects
// the other stream to be empty.
std::string ShownWithoutATerminal(Edition edition, const ProcessResult& run);

}  // namespace haldup::testing
