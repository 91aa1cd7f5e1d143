// A DOS run's INT 21h calls as CASERUN logs them (tests/dosbox/programs/
// caserun.cpp), and the same run as the seam's file calls.
//
// The DOS host (host/dos_files.cpp) makes each seam call of a few INT 21h
// calls; SeamCallsOf takes the log apart into them, as the host makes them,
// in one table of shapes (dos_call_log.cpp). Each seam call names the one INT
// 21h call of its own that a fault strikes to fail it (its `principal`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/fault_sweep/trace_files.h"
#include "tests/support/fault_files.h"

namespace haldup::testing::dos_sweep {

struct DosCall {
  uint8_t function = 0;  // AH
  uint8_t sub = 0;       // AL
  uint16_t bx = 0, cx = 0, dx = 0;
  std::string name, name2;  // DS:DX (DS:SI for 60h), and ES:DI of a rename
  std::string data;         // the bytes of a write, when logged
  bool carry = false;       // the call failed: `ax` its DOS error code
  bool faulted = false;     // the hook's fault struck it
  bool answered = false;    // DOS answered it (not the hook)
  uint16_t ax = 0, dx_out = 0;
  int ordinal = 0;  // 1-based among the run's calls of this function
};

struct CallLog {
  std::vector<DosCall> calls;
  std::vector<std::string> rows;  // the screen's rows, each time its text changed, in order
  // Handles that the program's opens and creates gave and no close gave
  // back (DOS closes them when the program ends).
  int open_handles = 0;
};

// Reads a log; "" in `error` when it is whole, else what is wrong with it
// (a block too small for it says so).
CallLog ReadCallLog(const std::string& bytes, std::string* error);

// One call of the seam, from its INT 21h calls.
struct SeamCall {
  Op op = Op::kOpen;
  std::string name, to;  // for a handle's calls, the name it was opened under
  int handle = -1;
  uint32_t offset = 0;   // a seek's
  size_t count = 0;      // the bytes a read or write asks for
  std::string bytes;     // a write's, when logged
  bool ok = true;        // the seam call succeeded
  uint32_t value = 0;    // its count, position, size or handle
  bool exists = false;   // a look at a name: the name is a file
  bool faulted = false;  // a fault struck one of its INT 21h calls
  size_t principal = 0;  // index into the log's calls
};

// The seam's calls of a log; "" in `error` when every INT 21h call took its
// place in one, else the first that did not. An open that finds its file is
// the same INT 21h call for Open and OpenOrCreate: `opens_create` tells
// which of the two the program asks for (an edition asks for one of them
// alone).
std::vector<SeamCall> SeamCallsOf(const CallLog& log, bool opens_create, std::string* error);

// The seam's calls as TracedCalls (no files before them).
std::vector<TracedCall> TracedCallsOf(const std::vector<SeamCall>& seam);

// Makes the seam calls again on memory files that hold `source` under
// `source_name`, traced with the files before each call (the clean run's
// Outcome::calls), and leaves the files in `files`; "" in `error` when every
// call gave what it gave on DOS.
std::vector<TracedCall> Replay(const std::vector<SeamCall>& seam, const std::string& source_name,
                               const std::string& source, std::map<std::string, std::string>* files,
                               std::string* error);

}  // namespace haldup::testing::dos_sweep
