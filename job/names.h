// The names of a run, as every edition treats them: the operation characters
// and the pass count, the temp name, the names that would destroy a file the run needs, and how
// the temp name is cleared.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "dos/files.h"
#include "job/text_field.h"

namespace haldup::job {

inline constexpr char kHalving = '/';
inline constexpr char kDoubling = '*';

// Whether c names an operation.
constexpr bool IsOperation(char c) { return c == kHalving || c == kDoubling; }

// A run makes 1 to 9 passes.
inline constexpr int kFewestPasses = 1;
inline constexpr int kMostPasses = 9;
constexpr bool IsPassCount(int n) { return n >= kFewestPasses && n <= kMostPasses; }

// What the temp name puts after the part of the target name it keeps.
inline constexpr std::string_view kTempExtension = ".tmp";

// The part of the target name that the temp name keeps: everything before its
// first "." (the search covers the directory part too), or the whole name when
// it holds none.
std::string_view TempStem(std::string_view target_name);

// Puts the temp name into `temp`: TempStem(target_name) followed by ".tmp",
// cut to what the field holds; false when it had to be cut.
template <size_t kField>
bool TempName(std::string_view target_name, TextField<kField>& temp) {
  const bool whole_stem = temp.Assign(TempStem(target_name));
  return temp.Append(kTempExtension) && whole_stem;
}

// Whether the names would make the run destroy a file it still needs: the
// target is the source (creating the target empties the source), the source is
// the temp file (clearing the temp name removes it), or the target is its own
// temp name (clearing removes each pass's result). "The same" is the same name
// or one existing file reached by both names (dos::Files::SameFile). The names
// are given as the file operations use them.
bool NamesCollide(dos::Files& files, std::string_view source, std::string_view target, std::string_view temp);

// The files a run reads and writes, found once before the run: views of the
// names as typed or of the rooms that FilesOfRun wrote them into.
struct ResolvedFiles {
  std::string_view source;  // the file the first pass reads
  std::string_view target;  // the file every pass writes
};

// The run's files: the source and target names, or, where one is a symbolic
// link, the file the link leads to (dos::Files::FileOf, written into
// `source_room` or `target_room`), so that every open and create of the run is
// of a name that is no link. A source link that leads nowhere stays as typed
// (its open is refused; nothing is made where it points); a target link that
// leads nowhere yields the missing file, which the run creates by that name.
// A link whose file's name is longer than its room stays as typed too, and
// the run meets it as a link: its open or create is refused, and nothing is
// written where it points. The links themselves are never renamed or deleted,
// and the temp name stays the one derived from the target name as typed.
// Nothing when the names collide, as typed or with the files in their places:
// the usage screen is due. The views are of the names or of the rooms.
std::optional<ResolvedFiles> FilesOfRun(dos::Files& files, std::string_view source, std::string_view target,
                                        std::string_view temp, std::span<char> source_room,
                                        std::span<char> target_room);

// The rule for clearing the temp name, which every edition follows before a
// pass writes there: whatever bears the name is removed. A link of that name
// (dos::Files::IsLink: a symbolic link, or a file with other hard links) is
// deleted as it stands: creating through it would empty the file that its
// other names show, or make a file where a dangling one points. That covers
// the target of a run of two or more passes too, which waits under the temp
// name until the next clearing. Anything else goes through the edition's own
// steps (create it, emptying it, then delete it); a name that cannot be looked
// up is left to those, which look again and report. True when the name is to
// be deleted as a link.
bool TempNameIsALink(dos::Files& files, std::string_view temp_name);

}  // namespace haldup::job
