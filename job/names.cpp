#include "job/names.h"

namespace haldup::job {

std::string_view TempStem(std::string_view target_name) {
  return target_name.substr(0, target_name.find('.'));
}

bool NamesCollide(dos::Files& files, std::string_view source, std::string_view target, std::string_view temp) {
  return files.SameFile(source, target) || files.SameFile(source, temp) ||
         files.SameFile(target, temp);
}

std::optional<ResolvedFiles> FilesOfRun(dos::Files& files, std::string_view source, std::string_view target,
                                        std::string_view temp, std::span<char> source_room,
                                        std::span<char> target_room) {
  if (NamesCollide(files, source, target, temp)) return std::nullopt;
  ResolvedFiles run{files.FileOf(source, source_room), files.FileOf(target, target_room)};
  // A source link that leads nowhere stays as typed: opening the missing file
  // it names could make one there (edition C's binary open), and opening the
  // link itself is refused.
  if (run.source != source && !files.SameFile(source, run.source)) run.source = source;
  if ((run.source != source || run.target != target) && NamesCollide(files, run.source, run.target, temp)) {
    return std::nullopt;
  }
  return run;
}

bool TempNameIsALink(dos::Files& files, std::string_view temp_name) { return files.IsLink(temp_name); }

}  // namespace haldup::job
