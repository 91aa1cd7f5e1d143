#include "tests/dosbox_sweep/dos_call_log.h"

#include <set>

#include "tests/fault_sweep/sweep.h"
#include "tests/support/memory_files.h"

namespace haldup::testing::dos_sweep {
namespace {

constexpr uint8_t kCarry = 1, kFaulted = 2, kAnswered = 4;
// DOS's error codes that a look at a name answers for a missing name.
constexpr uint16_t kFileNotFound = 2, kPathNotFound = 3;
// Handles below this one are the standard ones the program inherits.
constexpr uint16_t kFirstFileHandle = 5;

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool Has(size_t n) const { return at_ + n <= bytes_.size(); }
  bool done() const { return at_ >= bytes_.size(); }
  uint8_t Byte() { return Has(1) ? static_cast<uint8_t>(bytes_[at_++]) : (bad_ = true, 0); }
  uint16_t Word() {
    const uint16_t low = Byte();
    return static_cast<uint16_t>(low | Byte() << 8);
  }
  uint32_t Long() {
    const uint32_t low = Word();
    return low | static_cast<uint32_t>(Word()) << 16;
  }
  std::string Bytes(size_t n) {
    if (!Has(n)) {
      bad_ = true;
      at_ = bytes_.size();
      return "";
    }
    std::string s = bytes_.substr(at_, n);
    at_ += n;
    return s;
  }
  bool bad() const { return bad_; }

 private:
  const std::string& bytes_;
  size_t at_ = 0;
  bool bad_ = false;
};

}  // namespace

CallLog ReadCallLog(const std::string& bytes, std::string* error) {
  CallLog log;
  *error = "";
  Reader in(bytes);
  if (in.Bytes(4) != "HLOG") {
    *error = "not a log";
    return log;
  }
  const uint32_t used = in.Long();
  if (in.Byte() != 0) {
    *error = "the log's block was too small for the run (CASERUN's LOG KIB)";
    return log;
  }
  if (bytes.size() != 9 + used) {
    *error = "a log of " + std::to_string(bytes.size() - 9) + " bytes that says " + std::to_string(used);
    return log;
  }
  std::map<int, int> ordinals;
  std::set<uint16_t> open;
  while (!in.done() && !in.bad()) {
    const uint8_t tag = in.Byte();
    if (tag == 'S') {
      in.Byte();  // the row's number: the stream of rows does without it
      log.rows.push_back(in.Bytes(in.Byte()));
      continue;
    }
    if (tag != 'C') {
      *error = "a record of kind " + std::to_string(tag);
      return log;
    }
    DosCall c;
    c.function = in.Byte();
    c.sub = in.Byte();
    c.bx = in.Word();
    c.cx = in.Word();
    c.dx = in.Word();
    c.name = in.Bytes(in.Byte());
    c.name2 = in.Bytes(in.Byte());
    c.data = in.Bytes(in.Word());
    const uint8_t flags = in.Byte();
    c.carry = flags & kCarry;
    c.faulted = flags & kFaulted;
    c.answered = flags & kAnswered;
    c.ax = in.Word();
    c.dx_out = in.Word();
    c.ordinal = ++ordinals[c.function];
    if (!c.answered && !c.faulted) {
      *error = "a call that neither DOS nor the hook answered (the program ended in it)";
      return log;
    }
    const bool opens = c.function == 0x3C || c.function == 0x3D || c.function == 0x5B;
    if (opens && !c.carry) open.insert(c.ax);
    // A close that fails gives the handle back all the same (the hook's
    // failing close reaches DOS first, as a disk's failing close does).
    if (c.function == 0x3E) open.erase(c.bx);
    log.calls.push_back(std::move(c));
  }
  if (in.bad()) *error = "a log that ends inside a record";
  log.open_handles = static_cast<int>(open.size());
  return log;
}

namespace {

// The shapes of the DOS host's seam calls (host/dos_files.cpp), by the INT
// 21h calls each makes, and which of them a fault strikes:
//   Open     3Dh AL=2                                  the open
//   OpenOrCreate  3Dh AL=2; when it finds no file, 43h and 5Bh (a new
//                 file only; 3Ch on DOS before 3.0)   the open, or the create
//   Create   43h, 3Ch (same name)                      the create
//   Read     3Fh (a file's handle)                     the read
//   Write    40h with CX > 0 (a file's handle)         the write
//   Seek     42h AL=0                                  the seek
//   Size     42h AL=1, 42h AL=2, 42h AL=0              the seek to the end
//   Close    3Eh (a file's handle)                     the close
//   Remove   the entry, 41h                            the delete
//   Rename   the entry, 43h (the new name), 56h        the rename
//   Stat     43h; then, when the name is a file, 3Dh AL=0, 44h, 3Eh and 60h;
//            when it is missing, 3Dh AL=0 (and 44h, 3Eh if that opens)
//                                                      the attributes' look-up
// where the entry of a name is 43h, and when that finds no file, 3Dh AL=0
// (and 3Eh if that opens). Not the seam's file calls: 44h and 60h on their
// own (the console's look at its handles, the check whether two names are
// one file), and writes to the standard handles (the console). The seam's
// other calls make no DOS call: the run's turn and its release, the look-up
// of links, the reservation of disk space (DOS sets none aside); the length
// set (Truncate, a write of no bytes) comes with reservations alone, and
// is refused here.
class Parser {
 public:
  Parser(const CallLog& log, bool opens_create) : calls_(log.calls), opens_create_(opens_create) {}

  std::vector<SeamCall> Parse(std::string* error) {
    while (i_ < calls_.size() && error_.empty()) Next();
    *error = error_;
    return seam_;
  }

 private:
  const DosCall* At(size_t k) const { return k < calls_.size() ? &calls_[k] : nullptr; }
  bool Is(size_t k, uint8_t function, const std::string* name = nullptr) const {
    const DosCall* c = At(k);
    return c && c->function == function && (!name || c->name == *name);
  }
  bool IsFile(uint16_t handle) const { return names_.count(handle) > 0; }

  void Fail(const std::string& why) {
    error_ = "INT 21h call " + std::to_string(i_ + 1) + " (function " + std::to_string(calls_[i_].function) + " " +
             calls_[i_].name + "): " + why;
  }

  // Adds a seam call made of calls [first, end) struck at `principal`.
  SeamCall& Add(Op op, size_t first, size_t end, size_t principal) {
    SeamCall s;
    s.op = op;
    s.principal = principal;
    const DosCall& p = calls_[principal];
    s.ok = !p.carry;
    s.value = p.ax;
    for (size_t k = first; k < end; ++k) s.faulted = s.faulted || calls_[k].faulted;
    seam_.push_back(std::move(s));
    i_ = end;
    return seam_.back();
  }

  // The entry of a name from i_: where it ends, and whether it found one.
  size_t EntryEnd(size_t k, bool* found) const {
    const DosCall& look = calls_[k];
    *found = !look.carry;
    if (!look.carry || look.ax != kFileNotFound) return k + 1;
    if (!Is(k + 1, 0x3D, &look.name)) return k + 1;
    return !calls_[k + 1].carry && Is(k + 2, 0x3E) ? k + 3 : k + 2;
  }

  // A look at a name (Stat) from k: where it ends.
  size_t StatEnd(size_t k) const {
    const DosCall& look = calls_[k];
    size_t end = k + 1;
    if (look.carry && look.ax != kFileNotFound && look.ax != kPathNotFound) return end;
    if (Is(end, 0x3D, &look.name) && calls_[end].sub == 0) {
      const bool opened = !calls_[end].carry;
      ++end;
      if (opened && Is(end, 0x44)) ++end;
      if (opened && Is(end, 0x3E)) ++end;
    }
    if (!look.carry && Is(end, 0x60, &look.name)) ++end;
    return end;
  }

  void Named() {
    const DosCall& look = calls_[i_];
    const std::string& name = look.name;
    if (Is(i_ + 1, 0x3C, &name)) {
      SeamCall& s = Add(Op::kCreate, i_, i_ + 2, i_ + 1);
      s.name = name;
      if (s.ok) {
        s.handle = s.value;
        names_[static_cast<uint16_t>(s.value)] = name;
      }
      return;
    }
    bool found = false;
    const size_t entry = EntryEnd(i_, &found);
    if (found && Is(entry, 0x41, &name)) {
      Add(Op::kRemove, i_, entry + 1, entry).name = name;
      return;
    }
    if (found && Is(entry, 0x43) && Is(entry + 1, 0x56, &name) && calls_[entry + 1].name2 == calls_[entry].name) {
      SeamCall& s = Add(Op::kRename, i_, entry + 2, entry + 1);
      s.name = name;
      s.to = calls_[entry + 1].name2;
      return;
    }
    SeamCall& s = Add(Op::kStat, i_, StatEnd(i_), i_);
    s.name = name;
    s.ok = !look.carry || look.ax == kFileNotFound || look.ax == kPathNotFound;
    // A name that neither 43h nor the open finds for a missing folder.
    if (look.carry && s.ok && Is(s.principal + 1, 0x3D, &name) && calls_[s.principal + 1].carry &&
        calls_[s.principal + 1].ax == kPathNotFound) {
      s.ok = false;
    }
    s.exists = !look.carry;
  }

  void Next() {
    const DosCall& c = calls_[i_];
    switch (c.function) {
      case 0x3D: {
        if (c.sub != 2) return Fail("an open for reading outside a look at a name");
        const bool creates = opens_create_ && c.carry && c.ax == kFileNotFound && Is(i_ + 1, 0x43, &c.name) &&
                             (Is(i_ + 2, 0x5B, &c.name) || Is(i_ + 2, 0x3C, &c.name));
        SeamCall& s = creates ? Add(Op::kOpenOrCreate, i_, i_ + 3, i_ + 2)
                              : Add(opens_create_ ? Op::kOpenOrCreate : Op::kOpen, i_, i_ + 1, i_);
        s.name = c.name;
        if (s.ok) {
          s.handle = s.value;
          names_[static_cast<uint16_t>(s.value)] = c.name;
        }
        return;
      }
      case 0x43:
        return Named();
      case 0x3F:
      case 0x40: {
        if (!IsFile(c.bx)) {
          if (c.bx < kFirstFileHandle) {
            ++i_;  // the console's
            return;
          }
          return Fail("a transfer on a handle that no open gave");
        }
        if (c.function == 0x40 && c.cx == 0) return Fail("a write of no bytes: a length set, which DOS runs never make");
        SeamCall& s = Add(c.function == 0x3F ? Op::kRead : Op::kWrite, i_, i_ + 1, i_);
        s.name = names_[c.bx];
        s.handle = c.bx;
        s.count = c.cx;
        s.bytes = c.data;
        return;
      }
      case 0x42: {
        if (!IsFile(c.bx)) return Fail("a seek on a handle that no open gave");
        if (c.sub == 0) {
          SeamCall& s = Add(Op::kSeek, i_, i_ + 1, i_);
          s.name = names_[c.bx];
          s.handle = c.bx;
          s.offset = static_cast<uint32_t>(c.cx) << 16 | c.dx;
          s.value = static_cast<uint32_t>(c.dx_out) << 16 | c.ax;
          return;
        }
        if (c.sub != 1) return Fail("a seek from the end outside a length's look-up");
        const bool here = !c.carry;
        const bool shaped = here ? Is(i_ + 1, 0x42) && calls_[i_ + 1].sub == 2 && Is(i_ + 2, 0x42) &&
                                       calls_[i_ + 2].sub == 0
                                 : true;
        if (!shaped) return Fail("a length's look-up of another shape");
        const size_t end = here ? i_ + 3 : i_ + 1;
        const size_t principal = here ? i_ + 1 : i_;
        if (Is(end, 0x42) && calls_[end].sub == 0 && Is(end + 1, 0x40) && calls_[end + 1].cx == 0) {
          return Fail("a length set, which DOS runs never make");
        }
        const uint16_t handle = c.bx;
        SeamCall& s = Add(Op::kSize, i_, end, principal);
        s.name = names_[handle];
        s.handle = handle;
        s.value = static_cast<uint32_t>(calls_[principal].dx_out) << 16 | calls_[principal].ax;
        if (s.ok && here && calls_[principal + 1].carry) s.ok = false;  // the way back failed
        return;
      }
      case 0x3E: {
        if (!IsFile(c.bx)) {
          if (c.bx < kFirstFileHandle) {
            ++i_;
            return;
          }
          return Fail("a close of a handle that no open gave");
        }
        const uint16_t handle = c.bx;
        SeamCall& s = Add(Op::kClose, i_, i_ + 1, i_);
        s.name = names_[handle];
        s.handle = handle;
        names_.erase(handle);
        return;
      }
      case 0x44:
      case 0x60:
        ++i_;
        return;
      default:
        return Fail("a call that no seam call of the DOS host makes here");
    }
  }

  const std::vector<DosCall>& calls_;
  const bool opens_create_;
  size_t i_ = 0;
  std::map<uint16_t, std::string> names_;  // the files' handles, by the names they were opened under
  std::vector<SeamCall> seam_;
  std::string error_;
};

}  // namespace

std::vector<SeamCall> SeamCallsOf(const CallLog& log, bool opens_create, std::string* error) {
  return Parser(log, opens_create).Parse(error);
}

std::vector<TracedCall> TracedCallsOf(const std::vector<SeamCall>& seam) {
  std::vector<TracedCall> calls;
  std::map<Op, int> counts;
  for (const SeamCall& s : seam) {
    calls.push_back(TracedCall{s.op, ++counts[s.op], s.name, s.to, s.faulted, std::nullopt});
  }
  return calls;
}

std::vector<TracedCall> Replay(const std::vector<SeamCall>& seam, const std::string& source_name,
                               const std::string& source, std::map<std::string, std::string>* files,
                               std::string* error) {
  MemoryFiles disk;
  disk.can_reserve = false;
  disk.Put(source_name, source);
  FaultFiles faulty(disk);
  TraceFiles traced(faulty, disk, true);
  std::map<int, int> fds;  // DOS's handles, as the memory files' descriptors
  *error = "";
  for (size_t i = 0; i < seam.size() && error->empty(); ++i) {
    const SeamCall& s = seam[i];
    const int fd = fds.count(s.handle) ? fds[s.handle] : -1;
    host::Result r{0, host::Failure::kNone};
    bool exists = false;
    switch (s.op) {
      case Op::kOpen:
        r = traced.Open(s.name, host::OpenOf::kAnyFile);
        break;
      case Op::kCreate:
        r = traced.Create(s.name, host::NewFile::kNormal);
        break;
      case Op::kOpenOrCreate:
        r = traced.OpenOrCreate(s.name, host::NewFile::kNormal);
        break;
      case Op::kRead: {
        std::string buffer(s.count, '\0');
        r = traced.Read(fd, buffer.data(), s.count);
        break;
      }
      case Op::kWrite:
        if (s.bytes.size() != s.count) *error = "a write whose bytes the log lacks";
        r = traced.Write(fd, s.bytes.data(), s.bytes.size());
        break;
      case Op::kSeek:
        r = traced.Seek(fd, s.offset);
        break;
      case Op::kSize:
        r = traced.Size(fd);
        break;
      case Op::kClose:
        r = traced.Close(fd);
        fds.erase(s.handle);
        break;
      case Op::kRemove:
        r = traced.Remove(s.name);
        break;
      case Op::kRename:
        r = traced.RenameNoReplace(s.name, s.to);
        break;
      case Op::kStat: {
        host::FileInfo info;
        r = traced.Stat(s.name, &info);
        exists = info.exists;
        break;
      }
      default:
        *error = "a seam call that DOS runs never make";
        break;
    }
    if (!error->empty()) break;
    const std::string what = "seam call " + std::to_string(i + 1) + " (" + sweep::OpName(s.op) + " " + s.name + ")";
    if (r.ok() != s.ok) {
      *error = what + (s.ok ? " failed on memory files" : " failed on DOS alone");
    } else if (s.ok && (s.op == Op::kRead || s.op == Op::kWrite || s.op == Op::kSize) &&
               static_cast<uint32_t>(r.count) != s.value) {
      *error = what + " gave " + std::to_string(r.count) + " on memory files, " + std::to_string(s.value) + " on DOS";
    } else if (s.op == Op::kStat && exists != s.exists) {
      *error = what + ": the name " + (s.exists ? "is" : "is not") + " a file on DOS alone";
    }
    if (r.ok() && (s.op == Op::kOpen || s.op == Op::kCreate || s.op == Op::kOpenOrCreate)) fds[s.handle] = static_cast<int>(r.count);
  }
  *files = disk.Snapshot();
  return traced.calls();
}

}  // namespace haldup::testing::dos_sweep
