// The last word of a program whose memory is so short that the C++ run time
// ends it (std::terminate: not even an exception could be raised, which
// happens as the process starts, before any file is touched).
#pragma once

#include <string_view>

namespace haldup::host {

enum class TextPlace { kStandardOutput, kScreen };

// From this call on, a program that std::terminate would abort instead shows
// `text` on the real console (standard output, or the screen: the terminal,
// else standard error) and exits with `status`. `text` must outlive the
// program (a constant).
void EndOnTerminate(std::string_view text, TextPlace place, int status);

}  // namespace haldup::host
