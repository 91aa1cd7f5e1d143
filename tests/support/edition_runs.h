// Each edition's whole run in-process, for the tests that run them on doubles
// of the host seam, with the form in which each reports a denied file
// operation. Header-only: a test that includes it links the edition
// libraries.
#pragma once

#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "edition_a/edition_a.h"
#include "edition_b/edition_b.h"
#include "edition_c/edition_c.h"
#include "tests/support/argument_views.h"
#include "tests/support/editions.h"

namespace haldup::testing {

using EditionRun = std::function<int(dos::Platform&, const std::vector<std::string>&)>;

struct EditionCase {
  Edition edition;
  EditionRun run;
  // Whether a run's status and what it showed are those of a denied file
  // operation (DOS's access denied, 5) in the edition's form: A's result not
  // in place (255), B's failure report 005, C's run-time error 75.
  std::function<bool(int status, const std::string& shown)> denied;
};

inline const EditionCase kEditionRuns[] = {
    {Edition::kA, [](dos::Platform& p, const std::vector<std::string>& a) { return edition_a::Run(p, Views(a)); },
     [](int status, const std::string&) { return status == 255; }},
    {Edition::kB, [](dos::Platform& p, const std::vector<std::string>& a) { return edition_b::Run(p, Views(a)); },
     [](int status, const std::string& shown) {
       return status == 5 && shown.find("Runtime error 005 at ") != std::string::npos;
     }},
    {Edition::kC, [](dos::Platform& p, const std::vector<std::string>& a) { return edition_c::Run(p, a); },
     [](int status, const std::string& shown) {
       return status == 0 && shown.find("Error 75  at pgm-ctr: ") != std::string::npos;
     }},
};
static_assert(std::size(kEditionRuns) == std::size(kEditions), "an edition of the build's list has no run here");

// The edition's entry of kEditionRuns.
inline const EditionCase& RunOf(Edition edition) {
  for (const EditionCase& c : kEditionRuns) {
    if (c.edition == edition) return c;
  }
  std::abort();  // every edition of the list has its entry (the assertion above)
}

}  // namespace haldup::testing
