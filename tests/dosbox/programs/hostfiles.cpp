// HOSTFILE.EXE OP OP ...
//
// The DOS host's files (host::RealFileSystem) at work, one call a word, its
// fields split at ':' ('~' in a text for a blank). Each call prints one line
// on standard output: the call's name, the kind of failure by its name in
// host/files.h (kNone for success) and what the call yields. The calls on a
// file act on the last one opened or created.
//   o:NAME  Open           "open KIND"
//   c:NAME  Create         "create KIND"
//   b:NAME  OpenOrCreate   "open-or-create KIND"
//   w:TEXT  Write          "write KIND COUNT"
//   r:N     Read N bytes   "read KIND COUNT [BYTES]"
//   s:N     Seek           "seek KIND OFFSET"
//   z       Size           "size KIND LENGTH"
//   k:N     Truncate       "truncate KIND"
//   v:N     Reserve        "reserve KIND"
//   x       Close          "close KIND"
//   d:NAME  Remove         "remove KIND"
//   m:A:B   RenameNoReplace "rename KIND"
//   t:NAME  Stat           "stat KIND exists D directory D writable D special D"
//   q:A:B   SameName       "same D"
//   i:A:B   Stat of both   "identity D" (the same device and inode)
//   l:NAME  ResolveLink    "link KIND NAME"
//   u       LockRun of three empty names, then Unlock  "lock KIND"
//   e:CODE  the kind of DOS error CODE (host/dos_errors.h) "error CODE KIND"
#include "host/dos_errors.h"
#include "host/files.h"
#include "tests/dosbox/programs/words.h"

using haldup::dosbox_test::Line;
using haldup::dosbox_test::NextField;
using haldup::dosbox_test::ParseNumber;
using haldup::dosbox_test::Text;
using namespace haldup::host;

namespace {

const char* const kKindNames[] = {
    "kNone",          "kNotFound",    "kNoFolder",         "kNameTooLong",     "kLinkLoop",
    "kTooManyOpen",   "kAccessDenied", "kIsFolder",        "kExists",          "kDiskFull",
    "kTooLarge",      "kBadHandle",   "kInvalid",          "kNoMemory",        "kNotSameDevice",
    "kWriteProtected", "kNotReady",   "kNotSupported",     "kInterrupted",     "kUnknownUnit",
    "kUnknownCommand", "kCrc",        "kBadRequestLength", "kSeekError",       "kUnknownMedium",
    "kSectorNotFound", "kOutOfPaper", "kWriteFault",       "kReadFault",       "kDeviceFailure",
};

int fd = -1;

Line& Kind(Line& line, std::string_view call, Result r) {
  auto kind = static_cast<size_t>(r.error);
  line.Text(call).Text(" ").Text(kind < sizeof kKindNames / sizeof kKindNames[0] ? kKindNames[kind] : "?");
  return line;
}

bool Do(std::string_view word) {
  FileSystem& files = RealFileSystem();
  std::string_view rest = word;
  std::string_view op = NextField(rest, ':');
  if (op.size() != 1) return false;
  Line line;
  uint64_t n = 0;
  switch (op[0]) {
    case 'o':
    case 'c':
    case 'b': {
      Result r = op[0] == 'o'   ? files.Open(rest, OpenOf::kAnyFile)
                 : op[0] == 'c' ? files.Create(rest, NewFile::kNormal)
                                : files.OpenOrCreate(rest, NewFile::kNormal);
      if (r.ok()) fd = static_cast<int>(r.count);
      Kind(line, op[0] == 'o' ? "open" : op[0] == 'c' ? "create" : "open-or-create", r);
      break;
    }
    case 'w': {
      Text text(rest);
      Result r = files.Write(fd, text.view().data(), text.view().size());
      Kind(line, "write", r).Text(" ").Number(r.count);
      break;
    }
    case 'r': {
      char bytes[64];
      if (!ParseNumber(rest, 10, &n) || n > sizeof bytes) return false;
      Result r = files.Read(fd, bytes, n);
      Kind(line, "read", r).Text(" ").Number(r.count);
      if (r.ok()) line.Text(" [").Text(std::string_view(bytes, static_cast<size_t>(r.count))).Text("]");
      break;
    }
    case 's': {
      if (!ParseNumber(rest, 10, &n)) return false;
      Result r = files.Seek(fd, n);
      Kind(line, "seek", r).Text(" ").Number(r.count);
      break;
    }
    case 'z': {
      Result r = files.Size(fd);
      Kind(line, "size", r).Text(" ").Number(r.count);
      break;
    }
    case 'k':
      if (!ParseNumber(rest, 10, &n)) return false;
      Kind(line, "truncate", files.Truncate(fd, n));
      break;
    case 'v':
      if (!ParseNumber(rest, 10, &n)) return false;
      Kind(line, "reserve", files.Reserve(fd, 0, n));
      break;
    case 'x':
      Kind(line, "close", files.Close(fd));
      fd = -1;
      break;
    case 'd':
      Kind(line, "remove", files.Remove(rest));
      break;
    case 'm': {
      std::string_view from = NextField(rest, ':');
      Kind(line, "rename", files.RenameNoReplace(from, rest));
      break;
    }
    case 't': {
      FileInfo info;
      Kind(line, "stat", files.Stat(rest, &info));
      line.Text(" exists ").Unsigned(info.exists).Text(" directory ").Unsigned(info.is_directory);
      line.Text(" writable ").Unsigned(info.writable).Text(" special ").Unsigned(info.is_special);
      break;
    }
    case 'q': {
      std::string_view a = NextField(rest, ':');
      line.Text("same ").Unsigned(files.SameName(a, rest));
      break;
    }
    case 'i': {
      std::string_view a = NextField(rest, ':');
      FileInfo x, y;
      files.Stat(a, &x);
      files.Stat(rest, &y);
      line.Text("identity ").Unsigned(x.exists && y.exists && x.device == y.device && x.inode == y.inode);
      break;
    }
    case 'l': {
      char name[16];
      Result r = files.ResolveLink(rest, name);
      Kind(line, "link", r);
      if (r.ok()) line.Text(" ").Text(std::string_view(name, static_cast<size_t>(r.count)));
      break;
    }
    case 'u': {
      Result r = files.LockRun({}, {}, {});
      Result u = files.Unlock(r.count);
      Kind(line, "lock", r.ok() ? u : r);
      break;
    }
    case 'e':
      if (!ParseNumber(rest, 10, &n) || n > 0xFFFF) return false;
      line.Text("error ").Unsigned(n);
      Kind(line, "", Result{0, FailureFromDos(static_cast<uint16_t>(n))});
      break;
    default:
      return false;
  }
  line.WriteTo(1);
  return true;
}

}  // namespace

int main() { return haldup::dosbox_test::DoEachWord(Do); }
