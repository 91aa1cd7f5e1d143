// The in-memory files keep the host::FileSystem contract: the same calls on the
// memory files and on the real files of a fresh directory give the same
// results (counts, errors, what Stat reports, the bytes left), so that sweeps
// and fuzzers on memory files say what a run on a disk would do.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "host/files.h"
#include "tests/support/memory_files.h"
#include "tests/support/process.h"

namespace haldup::testing {
namespace {

// One step of a script, run against a Files whose names are under `root`
// ("" for the memory files). Descriptors are remembered by slot.
using Step = std::function<host::Result(host::FileSystem&, const std::string& root, int* fds)>;

// Turns what Stat reports into a Result, because the script below compares only counts and errors.
// The info is read only when the call succeeded; a failed call passes on its own count and error.
host::Result Stat(host::FileSystem& f, const std::string& name) {
  host::FileInfo info;
  host::Result r = f.Stat(name, &info);
  // The result's count carries what the name is: 0 missing, 1 file, 2 directory.
  if (r.ok()) r.count = info.exists ? (info.is_directory ? 2 : 1) : 0;
  return r;
}

TEST(MemoryFiles, BehaveAsTheRealFilesDo) {
  const char kBytes[] = "abcdef";
  char buffer[16];
  // The steps depend on their order: each one works on the files and descriptors the earlier ones
  // left. Slot 0 holds the first file, created as a and renamed to b while still open; slot 1
  // holds c, which is there to be renamed onto and then removed; slot 2 is used again for each
  // later opening.
  const std::vector<std::pair<const char*, Step>> script = {
      {"open a missing file", [](auto& f, auto& root, int*) { return f.Open(root + "a", host::OpenOf::kAnyFile); }},
      {"stat a missing file", [](auto& f, auto& root, int*) { return Stat(f, root + "a"); }},
      {"create in a missing directory", [](auto& f, auto& root, int*) { return f.Create(root + "no/a", host::NewFile::kNormal); }},
      {"create", [](auto& f, auto& root, int* fds) {
         host::Result r = f.Create(root + "a", host::NewFile::kNormal);
         // The two file systems may number their descriptors differently, so the number is kept in
         // its slot and a successful count becomes 1 before the results are compared.
         fds[0] = static_cast<int>(r.count);
         r.count = r.ok() ? 1 : r.count;
         return r;
       }},
      {"write", [&](auto& f, auto&, int* fds) { return f.Write(fds[0], kBytes, 6); }},
      {"size", [](auto& f, auto&, int* fds) { return f.Size(fds[0]); }},
      {"seek past the end", [](auto& f, auto&, int* fds) { return f.Seek(fds[0], 8); }},
      {"write past the end", [&](auto& f, auto&, int* fds) { return f.Write(fds[0], kBytes, 2); }},
      {"seek to 4", [](auto& f, auto&, int* fds) { return f.Seek(fds[0], 4); }},
      {"read to the end", [&](auto& f, auto&, int* fds) { return f.Read(fds[0], buffer, 16); }},
      {"read at the end", [&](auto& f, auto&, int* fds) { return f.Read(fds[0], buffer, 16); }},
      {"stat a file", [](auto& f, auto& root, int*) { return Stat(f, root + "a"); }},
      {"rename to a new name", [](auto& f, auto& root, int*) {
         // Descriptor 0 is still open here, so the next step can show that it follows the file and
         // not the name.
         return f.RenameNoReplace(root + "a", root + "b");
       }},
      {"the descriptor keeps the bytes", [](auto& f, auto&, int* fds) { return f.Size(fds[0]); }},
      {"close", [](auto& f, auto&, int* fds) { return f.Close(fds[0]); }},
      {"close again", [](auto& f, auto&, int* fds) {
         // Only success or failure and the error of a second close are compared; the count is set
         // to 0 or -1 here for both sides.
         host::Result r = f.Close(fds[0]);
         return host::Result{r.ok() ? 0 : -1, r.error};
       }},
      {"create a second", [](auto& f, auto& root, int* fds) {
         host::Result r = f.Create(root + "c", host::NewFile::kNormal);
         fds[1] = static_cast<int>(r.count);
         return f.Close(fds[1]);
       }},
      {"rename onto an existing name", [](auto& f, auto& root, int*) {
         // Both names exist by now. The file b has to outlast this step, since later steps open it
         // and its bytes are compared at the end.
         return f.RenameNoReplace(root + "b", root + "c");
       }},
      {"rename a missing name", [](auto& f, auto& root, int*) { return f.RenameNoReplace(root + "x", root + "y"); }},
      {"rename into a missing directory", [](auto& f, auto& root, int*) {
         return f.RenameNoReplace(root + "b", root + "no/b");
       }},
      {"remove", [](auto& f, auto& root, int*) { return f.Remove(root + "c"); }},
      {"remove a missing name", [](auto& f, auto& root, int*) { return f.Remove(root + "c"); }},
      {"open after a rename", [](auto& f, auto& root, int* fds) {
         // The slot takes the descriptor and the count becomes 1, as in the create step.
         host::Result r = f.Open(root + "b", host::OpenOf::kAnyFile);
         fds[2] = static_cast<int>(r.count);
         r.count = r.ok() ? 1 : r.count;
         return r;
       }},
      {"read it whole", [&](auto& f, auto&, int* fds) { return f.Read(fds[2], buffer, 16); }},
      {"close it", [](auto& f, auto&, int* fds) { return f.Close(fds[2]); }},
      {"open or create an existing file: its bytes stay", [](auto& f, auto& root, int* fds) {
         host::Result r = f.OpenOrCreate(root + "b", host::NewFile::kNormal);
         fds[2] = static_cast<int>(r.count);
         // The size stands in for the descriptor number, which could differ, and shows that
         // opening did not empty the file: 6 bytes written at 0 and 2 written at 8 make 10.
         return r.ok() ? f.Size(fds[2]) : r;
       }},
      {"reserving keeps the length", [](auto& f, auto&, int* fds) {
         // The range reaches far beyond the 10 bytes of the file, so a reservation that lengthened
         // it would show in the size returned below.
         host::Result r = f.Reserve(fds[2], 0, 4096);
         // A host without a reservation that keeps the length reserves nothing.
         if (r.error == host::Failure::kNotSupported) r = host::Result{};
         return r.ok() ? f.Size(fds[2]) : r;
       }},
      {"truncating to the length keeps the bytes", [](auto& f, auto&, int* fds) {
         // 10 is the file's present length, so this can drop only space reserved beyond the end.
         host::Result r = f.Truncate(fds[2], 10);
         return r.ok() ? f.Size(fds[2]) : r;
       }},
      {"close that", [](auto& f, auto&, int* fds) { return f.Close(fds[2]); }},
      {"open or create a missing file", [](auto& f, auto& root, int* fds) {
         host::Result r = f.OpenOrCreate(root + "d", host::NewFile::kNormal);
         fds[2] = static_cast<int>(r.count);
         return r.ok() ? f.Size(fds[2]) : r;
       }},
      {"close the new one", [](auto& f, auto&, int* fds) { return f.Close(fds[2]); }},
      {"open or create in a missing directory", [](auto& f, auto& root, int*) {
         return f.OpenOrCreate(root + "no/d", host::NewFile::kNormal);
       }},
      {"stat what it made", [](auto& f, auto& root, int*) { return Stat(f, root + "d"); }},
  };

  TempDir dir;
  MemoryFiles memory;
  // Each file system has its own slots, since a descriptor means something only to the one that
  // gave it. The -1 marks a slot no step has filled.
  int real_fds[3] = {-1, -1, -1}, memory_fds[3] = {-1, -1, -1};
  for (const auto& [name, step] : script) {
    SCOPED_TRACE(name);
    // Each step runs on the real files first and then on the memory files, so both are in the same
    // state when the next step starts. The expected result is whatever the real files gave, not a
    // value written in the script.
    host::Result real = step(host::RealFileSystem(), dir.path() + "/", real_fds);
    host::Result mem = step(memory, "", memory_fds);
    EXPECT_EQ(mem.count, real.count);
    EXPECT_EQ(mem.error, real.error);
  }
  EXPECT_EQ(memory.Get("b"), ReadFile(dir / "b"));
  // Written out as well, so that two equal but wrong results do not pass: abcdef fills 0 to 5, the
  // seek to 8 leaves two zero bytes at 6 and 7, and ab fills 8 and 9. The length is given because
  // the literal contains zero bytes.
  EXPECT_EQ(memory.Get("b"), std::string("abcdef\0\0ab", 10));
  // Every descriptor the script opened was closed by a later step, so one still counted here would
  // be a leak in the memory files.
  EXPECT_EQ(memory.open_descriptors(), 0);
}

TEST(MemoryFiles, AFullDiskIsAShortCount) {
  MemoryFiles memory;
  // With room for 10 bytes, three writes of 8 store 8, then the 2 that are left, then none. The
  // short write is still a success, so a caller has to compare the count with what it asked for.
  memory.capacity = 10;
  host::Result fd = memory.Create("a", host::NewFile::kNormal);
  ASSERT_TRUE(fd.ok());
  const char bytes[8] = {};
  EXPECT_EQ(memory.Write(static_cast<int>(fd.count), bytes, 8).count, 8);
  host::Result short_write = memory.Write(static_cast<int>(fd.count), bytes, 8);
  EXPECT_EQ(short_write.count, 2);
  EXPECT_TRUE(short_write.ok());
  EXPECT_EQ(memory.Write(static_cast<int>(fd.count), bytes, 8).count, 0);
  EXPECT_EQ(memory.Get("a").size(), 10u);
}

// Space reserved for a file counts against the capacity, so that a write into
// it cannot find the disk full; a reservation with no room fails and holds
// nothing; truncating gives back what lies beyond the end.
TEST(MemoryFiles, ReservedSpaceIsTakenFromTheDiskUntilGivenBack) {
  MemoryFiles memory;
  memory.capacity = 10;
  const int a = static_cast<int>(memory.Create("a", host::NewFile::kNormal).count);
  const char bytes[8] = {};
  ASSERT_TRUE(memory.Reserve(a, 0, 8).ok());
  // Reserving takes room on the disk but leaves the file's length at 0; Size and Allocated report
  // the two separately.
  EXPECT_EQ(memory.Size(a).count, 0);
  EXPECT_EQ(memory.Allocated("a"), 8u);
  ASSERT_TRUE(memory.Truncate(a, 0).ok());
  EXPECT_EQ(memory.Allocated("a"), 0u) << "given back";
  // Reserved again because the truncation gave the space back; the writes below need a to hold 8
  // of the 10 bytes.
  ASSERT_TRUE(memory.Reserve(a, 0, 8).ok());

  const int b = static_cast<int>(memory.Create("b", host::NewFile::kNormal).count);
  EXPECT_EQ(memory.Write(b, bytes, 8).count, 2) << "the reserved bytes are taken";
  EXPECT_EQ(memory.Write(a, bytes, 8).count, 8) << "a write into reserved space";
  // 12 bytes need 4 more than the 8 already held, but a holds 8 and b holds 2, so the disk has no
  // room left.
  EXPECT_EQ(memory.Reserve(a, 0, 12).error, host::Failure::kDiskFull);
  EXPECT_EQ(memory.Allocated("a"), 8u) << "a failed reservation holds nothing";
  // The range from 2 to 8 lies within the 8 bytes held, so it needs no new room and succeeds on a
  // full disk.
  EXPECT_TRUE(memory.Reserve(a, 2, 6).ok()) << "space held already";
  EXPECT_EQ(memory.Reserve(a, 0, 0).error, host::Failure::kInvalid);
  // Plays a host that cannot reserve at all: the same range that was granted before is now refused
  // with kNotSupported.
  memory.can_reserve = false;
  EXPECT_EQ(memory.Reserve(a, 0, 8).error, host::Failure::kNotSupported);
  // The 8 zero bytes written above are all there is: neither the refused reservations nor the
  // granted one changed the contents or the length.
  EXPECT_EQ(memory.Get("a"), std::string(8, '\0'));
}

}  // namespace
}  // namespace haldup::testing
