// Each edition's whole run in-process, by letter, for the tests that run all
// three on doubles of the host seam. Header-only: a test that includes it
// links the three edition libraries.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "edition_a/edition_a.h"
#include "edition_b/edition_b.h"
#include "edition_c/edition_c.h"
#include "tests/support/argument_views.h"

namespace haldup::testing {

using EditionRun = std::function<int(dos::Platform&, const std::vector<std::string>&)>;

struct EditionCase {
  const char* name;  // "A", "B" or "C"
  EditionRun run;
};

inline const EditionCase kEditionRuns[] = {
    {"A", [](dos::Platform& p, const std::vector<std::string>& a) { return edition_a::Run(p, Views(a)); }},
    {"B", [](dos::Platform& p, const std::vector<std::string>& a) { return edition_b::Run(p, Views(a)); }},
    {"C", [](dos::Platform& p, const std::vector<std::string>& a) { return edition_c::Run(p, a); }},
};

}  // namespace haldup::testing
