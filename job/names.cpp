#include "job/names.h"

namespace haldup::job {

std::string_view TempStem(std::string_view target_name) {
  return target_name.substr(0, target_name.find('.'));
}

std::string TempName(std::string_view target_name) {
  std::string temp(TempStem(target_name));
  temp += kTempExtension;
  return temp;
}

bool NamesCollide(dos::Files& files, const std::string& source, const std::string& target,
                  const std::string& temp) {
  return files.SameFile(source, target) || files.SameFile(source, temp) ||
         files.SameFile(target, temp);
}

std::optional<std::string> TargetFile(dos::Files& files, const std::string& source,
                                      const std::string& target, const std::string& temp) {
  if (NamesCollide(files, source, target, temp)) return std::nullopt;
  std::string file = files.FileOf(target);
  if (file != target && NamesCollide(files, source, file, temp)) return std::nullopt;
  return file;
}

}  // namespace haldup::job
