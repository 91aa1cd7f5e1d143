// What every host shares of the command line.
#include "host/command_line.h"

namespace haldup::host {

void Arguments::Add(std::string_view text) {
  if (count_ == kMost || used_ == kBytes) return;
  // With 3 bytes left, a 5-byte text keeps its first 3 and fills bytes_, so the next Add returns
  // at once.
  const size_t taken = text.size() < kBytes - used_ ? text.size() : kBytes - used_;
  text.copy(bytes_ + used_, taken);
  views_[count_++] = std::string_view(bytes_ + used_, taken);
  used_ += taken;
}

void CommandTail::Append(std::string_view text) {
  // Once the tail is full this is 0, and later calls add nothing.
  const size_t taken = text.size() < kLongest - size_ ? text.size() : kLongest - size_;
  text.copy(bytes_ + size_, taken);
  size_ += taken;
}

CommandTail::CommandTail(std::span<const std::string_view> args) {
  for (size_t i = 0; i < args.size(); ++i) {
    // An empty argument still gets its blank: "a", "" and "b" give a, two blanks, b.
    if (i > 0) Append(" ");
    Append(args[i]);
  }
}

}  // namespace haldup::host
