// Each edition's whole run in-process, on the arguments as the host gives
// them (views, which cost no allocation to make), and how it shows a failed
// run: A and B by the exit status, C (whose status is always 0) by its
// failure report. With the ends a run case may have. Header-only: a test that
// includes it links the edition libraries.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "dos/platform.h"
#include "edition_a/edition_a.h"
#include "edition_b/edition_b.h"
#include "edition_c/edition_c.h"

namespace haldup::testing::run_memory {

struct EditionRow {
  const char* name;
  std::function<int(dos::Platform&, std::span<const std::string_view>)> run;
  std::function<bool(int status, const std::string& shown)> failed;
};

inline bool FailedByStatus(int status, const std::string&) { return status != 0; }

inline const EditionRow kEditionRows[] = {
    {"A", [](dos::Platform& p, std::span<const std::string_view> a) { return edition_a::Run(p, a); },
     FailedByStatus},
    {"B", [](dos::Platform& p, std::span<const std::string_view> a) { return edition_b::Run(p, a); },
     FailedByStatus},
    {"C", [](dos::Platform& p, std::span<const std::string_view> a) { return edition_c::Run(p, a); },
     [](int status, const std::string& shown) { return status == 0 && shown.find("Error ") != std::string::npos; }},
};

// How a run case ends: its result in place, a message of the edition's, a
// failed run.
enum class Ends { kDone, kMessage, kFailed };

}  // namespace haldup::testing::run_memory
