// The names of a run, as every edition treats them: the operation characters
// and the pass count, the temp name, the names that would destroy a file the run needs, and how
// the temp name is cleared.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dos/files.h"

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

// The temp name: TempStem(target_name) followed by ".tmp".
std::string TempName(std::string_view target_name);

// Whether the names would make the run destroy a file it still needs: the
// target is the source (creating the target empties the source), the source is
// the temp file (clearing the temp name removes it), or the target is its own
// temp name (clearing removes each pass's result). "The same" is the same name
// or one existing file reached by both names (dos::Files::SameFile). The names
// are given as the file operations use them.
bool NamesCollide(dos::Files& files, const std::string& source, const std::string& target,
                  const std::string& temp);

// The files a run reads and writes, found once before the run.
struct ResolvedFiles {
  std::string source;  // the file the first pass reads
  std::string target;  // the file every pass writes
};

// The run's files: the source and target names, or, where one is a symbolic
// link, the file the link leads to (dos::Files::FileOf), so that every open
// and create of the run is of a name that is no link. A source link that
// leads nowhere stays as typed (its open is refused; nothing is made where it
// points); a target link that leads nowhere yields the missing file, which the
// run creates by that name. The links themselves are
// never renamed or deleted, and the temp name stays the one derived from the
// target name as typed. Nothing when the names collide, as typed or with the
// files in their places: the usage screen is due.
std::optional<ResolvedFiles> FilesOfRun(dos::Files& files, const std::string& source, const std::string& target,
                                   const std::string& temp);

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
bool TempNameIsALink(dos::Files& files, const std::string& temp_name);

}  // namespace haldup::job
