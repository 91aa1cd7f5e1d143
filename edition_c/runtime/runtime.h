// The run-time layer of edition C as the program sees it, and the one entry
// point that runs the program on it.
//
// A program is a function of a Runtime (ProgramEntry). It writes its
// statements in terms of the layer's operations, each failing one with the
// location of its step:
//
//   void Statements(Runtime& rt) {
//     ByteString tail = rt.CommandTail(At{10});
//     rt.files.BinaryOpen(source, 1, At{100});
//     ByteString row = rt.files.ByteRead(1, w, At{120});
//     rt.console.NumberWrite(percentage);
//   }
//
// A run-time error is recorded by the failing operation, which returns; every
// later operation does nothing (run_error.h). RunProgram takes the error when
// the program has returned, writes the failure report and ends the run.
#pragma once

#include <memory>
#include <string_view>

#include "dos/files.h"
#include "dos/platform.h"
#include "edition_c/runtime/console.h"
#include "edition_c/runtime/files.h"
#include "edition_c/runtime/numbers.h"
#include "edition_c/runtime/run_error.h"
#include "edition_c/runtime/startup.h"
#include "edition_c/runtime/string_space.h"
#include "edition_c/runtime/strings.h"

namespace haldup::c_runtime {

class Runtime {
 public:
  // An empty string space and no open file, names of up to `longest_name`
  // bytes. `console` is the run's screen, already set up by RunProgram. The
  // command tail stays the caller's, unchanged, for the whole run.
  Runtime(dos::Platform& platform, Console& console, std::string_view command_tail, size_t longest_name);

  // Whether the string space, the fields of the names and the buffers of the
  // files the program keeps open were had; a runtime without them runs no
  // program.
  bool ready() const { return ready_; }

  // The fields for the names that the program hands to the file services
  // itself (the run lock, the links), beside those of the file table.
  static constexpr int kProgramNames = 5;
  NameField& program_name(int i) { return program_names_[i]; }

  // The command tail as a string of the program: error 15 when it is longer
  // than 32767 bytes, 14 when it does not fit.
  ByteString CommandTail(At at);

  Console& console;
  StringSpace space;
  Strings strings;
  dos::Files dos_files;
  FileTable files;

 private:
  std::string_view command_tail_;
  std::unique_ptr<char[]> program_name_bytes_;
  NameField program_names_[kProgramNames];
  bool ready_ = false;
};

// The program that RunProgram runs: a plain function, which a run-time with
// no C++ library calls as it is.
using ProgramEntry = void (*)(Runtime&);

// Runs a program of edition C and yields its exit status, always 0:
// 1. light grey on black on the screen (a terminal);
// 2. the start-up checks of `facts`: the first that fails writes its message at
//    the cursor, with no line break, and the program does not run;
// 3. the floating-point set-up, an empty string space, no open file;
// 4. the program; the run-time error it ended with, if any, writes the failure
//    report;
// 5. every open file closed, the terminal's colours reset.
int RunProgram(dos::Platform& platform, const MachineFacts& facts, std::string_view command_tail,
               ProgramEntry program);

// The command tail as the program sees it: the host's tail with its leading
// blanks removed (trailing blanks stay); a part of host_tail.
std::string_view CommandTail(std::string_view host_tail);

}  // namespace haldup::c_runtime
