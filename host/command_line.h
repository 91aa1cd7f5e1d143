// The program's command line, as the host delivers it, in storage of fixed
// size: a program makes one of each at start-up and keeps it for its whole
// run (each is too large for a frame: a program keeps it static).
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "host/sizes.h"

namespace haldup::host {

// The arguments after the program's name, as the host's C run-time splits the
// command line, with no wildcard expanded: argv[1..] on POSIX hosts; on Windows
// the run-time's split of the command line, in the console's code page; on DOS
// the words of the command tail, split at blanks by the program's start-up
// (dos_runtime/program.h): views of the start-up's argv.
class Arguments {
 public:
  // The most arguments kept: a longer list is cut after its first kMost (a
  // program that takes a few arguments sees too many all the same).
  static constexpr size_t kMost = 64;
  // The bytes of their text, where the host converts or copies it (Windows:
  // every command line fits; DOS: every command tail); an argument that does
  // not fit is cut there, and the list ends with it.
  static constexpr size_t kBytes = kArgumentBytes;

  Arguments(int argc, char** argv);
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;

  std::span<const std::string_view> list() const { return std::span<const std::string_view>(views_, count_); }

 private:
  // Adds an argument, its text copied into bytes_ (as much as fits).
  void Add(std::string_view text);

  std::string_view views_[kMost];
  size_t count_ = 0;
  char bytes_[kBytes];
  size_t used_ = 0;
};

// The command tail: the text that followed the program's name, as DOS hands it
// to a program. POSIX hosts keep no such text: there it is argv[1..] joined with
// one blank. On Windows it is the raw command line after the program's name
// (blanks and quotation marks as typed), in the console's code page. On DOS
// it is the tail in the program's PSP, as DOS handed it over (argv is not
// looked at).
class CommandTail {
 public:
  // The longest tail kept (every Windows command line fits, and every DOS
  // tail); a longer one is cut there.
  static constexpr size_t kLongest = kCommandTailBytes;

  CommandTail(int argc, char** argv);
  // The tail of an argument list, as a POSIX host makes it: the arguments
  // joined with one blank between them.
  explicit CommandTail(std::span<const std::string_view> args);
  CommandTail(const CommandTail&) = delete;
  CommandTail& operator=(const CommandTail&) = delete;

  std::string_view view() const { return std::string_view(bytes_, size_); }

 private:
  // Appends as much of `text` as fits.
  void Append(std::string_view text);

  char bytes_[kLongest];
  size_t size_ = 0;
};

}  // namespace haldup::host
