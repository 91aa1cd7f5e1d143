// The DOS file services over the real host files: error codes, the read-only
// attribute, the rename that never replaces, unsigned seeks, buffering.
#include "dos/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "host/files_wrapper.h"
#include "tests/support/fault_files.h"
#include "tests/support/process.h"

namespace haldup::dos {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Each test gets its own temporary directory with the same small set of names and a fresh handle
// table over the real host file system. Members are constructed before the constructor body runs,
// so dir_ already exists when the files are written into it.
class DosFilesTest : public ::testing::Test {
 protected:
  DosFilesTest() : files_(host::RealFileSystem()) {
    WriteFile(dir_ / "file", "abc");
    WriteFile(dir_ / "other", "xyz");
    WriteFile(dir_ / "locked", "ro");
    // Mode 0444 takes away the owner's write bit; the tests expect the DOS layer to treat such a
    // file as read-only.
    chmod((dir_ / "locked").c_str(), 0444);
    mkdir((dir_ / "sub").c_str(), 0755);
    mkfifo((dir_ / "fifo").c_str(), 0644);  // stands for any name that is no file: a device too
  }

  TempDir dir_;
  // Declared after dir_, so it is destroyed before the directory object, even when a test leaves
  // handles open.
  Files files_;
};

// The rows run in order on one fixture and share their names, so each refusal must leave the
// directory as it was for the next row. One rename that wrongly went through would also disturb
// the rows after it.
TEST_F(DosFilesTest, NamesFailWithTheirDosCodes) {
  struct Case {
    const char* what;
    // The fixture's objects come in as parameters, so the lambdas capture nothing. Open and Create
    // return a result that carries the code in its error member, while Delete and Rename return
    // the code itself.
    std::function<DosError(Files&, const TempDir&)> call;
    DosError expected;
  } cases[] = {
      {"open missing file", [](Files& f, const TempDir& d) { return f.Open(d / "nope").error; },
       DosError::kFileNotFound},
      {"open in missing directory",
       [](Files& f, const TempDir& d) { return f.Open(d / "nodir/x").error; }, DosError::kPathNotFound},
      {"open through a file", [](Files& f, const TempDir& d) { return f.Open(d / "file/x").error; },
       DosError::kPathNotFound},
      {"open read-only", [](Files& f, const TempDir& d) { return f.Open(d / "locked").error; },
       DosError::kAccessDenied},
      {"open directory", [](Files& f, const TempDir& d) { return f.Open(d / "sub").error; },
       DosError::kAccessDenied},
      {"create over read-only", [](Files& f, const TempDir& d) { return f.Create(d / "locked").error; },
       DosError::kAccessDenied},
      {"create directory", [](Files& f, const TempDir& d) { return f.Create(d / "sub").error; },
       DosError::kAccessDenied},
      {"create in missing directory",
       [](Files& f, const TempDir& d) { return f.Create(d / "nodir/x").error; }, DosError::kPathNotFound},
      {"delete missing", [](Files& f, const TempDir& d) { return f.Delete(d / "nope"); },
       DosError::kFileNotFound},
      {"delete in missing directory", [](Files& f, const TempDir& d) { return f.Delete(d / "no/x"); },
       DosError::kPathNotFound},
      {"delete read-only", [](Files& f, const TempDir& d) { return f.Delete(d / "locked"); },
       DosError::kAccessDenied},
      {"delete directory", [](Files& f, const TempDir& d) { return f.Delete(d / "sub"); },
       DosError::kAccessDenied},
      {"rename missing", [](Files& f, const TempDir& d) { return f.Rename(d / "nope", d / "n2"); },
       DosError::kFileNotFound},
      {"rename onto existing", [](Files& f, const TempDir& d) { return f.Rename(d / "file", d / "other"); },
       DosError::kAccessDenied},
      {"rename read-only", [](Files& f, const TempDir& d) { return f.Rename(d / "locked", d / "n2"); },
       DosError::kAccessDenied},
      {"rename directory", [](Files& f, const TempDir& d) { return f.Rename(d / "sub", d / "n2"); },
       DosError::kAccessDenied},
      {"delete a FIFO", [](Files& f, const TempDir& d) { return f.Delete(d / "fifo"); },
       DosError::kAccessDenied},
      {"rename a FIFO", [](Files& f, const TempDir& d) { return f.Rename(d / "fifo", d / "n2"); },
       DosError::kAccessDenied},
      {"rename into missing directory",
       [](Files& f, const TempDir& d) { return f.Rename(d / "file", d / "no/x"); }, DosError::kPathNotFound},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(files_, dir_), c.expected) << c.what;
  // None of the refusals changed a file.
  EXPECT_EQ(ReadFile(dir_ / "file"), "abc");
  // This file was the target of a refused rename. A plain POSIX rename would have replaced it
  // silently, so its old bytes prove that the layer checks the target first.
  EXPECT_EQ(ReadFile(dir_ / "other"), "xyz");
  EXPECT_EQ(ReadFile(dir_ / "locked"), "ro");
  EXPECT_TRUE(testing::FileExists(dir_ / "fifo"));
  // Four of the renames above aim at n2: the missing file, the read-only file, the directory and
  // the FIFO. A single one that got through would leave this name behind.
  EXPECT_FALSE(testing::FileExists(dir_ / "n2"));
}

TEST_F(DosFilesTest, OpenOrCreateNeverEmptiesAFile) {
  Handle h = files_.OpenOrCreate(dir_ / "file").handle;
  ASSERT_NE(h, kNoHandle);
  // The three bytes of "abc" are still there right after the open, so an existing file is not cut
  // to zero length.
  EXPECT_EQ(files_.Size(h).length, 3);
  files_.Close(h);
  // The same call on a name that does not exist yet makes an empty file. It is closed before
  // ReadFile looks at it from outside the handle.
  h = files_.OpenOrCreate(dir_ / "made").handle;
  ASSERT_NE(h, kNoHandle);
  files_.Close(h);
  EXPECT_EQ(ReadFile(dir_ / "made"), "");
  EXPECT_EQ(files_.OpenOrCreate(dir_ / "nodir/x").error, DosError::kPathNotFound);
  EXPECT_EQ(files_.OpenOrCreate(dir_ / "locked").error, DosError::kAccessDenied);

  // One host call opens or creates: no open that finds the name missing can be
  // followed by a create that empties a file made in between. Its failure is
  // the layer's own: a name missing after the call is a missing directory.
  testing::FaultFiles counted(host::RealFileSystem());
  // With no fault added yet, the wrapper passes the calls on and counts them. A second Files
  // object is needed because files_ talks to the real file system directly.
  Files files(counted);
  h = files.OpenOrCreate(dir_ / "file").handle;
  ASSERT_NE(h, kNoHandle);
  files.Close(h);
  EXPECT_EQ(counted.calls(testing::Op::kOpenOrCreate), 1);
  // A sum of zero rules out both halves of an open-then-create pair, whichever of the two might
  // have been called.
  EXPECT_EQ(counted.calls(testing::Op::kOpen) + counted.calls(testing::Op::kCreate), 0);
  EXPECT_EQ(ReadFile(dir_ / "file"), "abc");
  // The 2 is the number of the call that fails. The first open-or-create was made above, so the
  // next one meets the fault although the file is there, and the layer must answer with a missing
  // path instead of a missing file.
  counted.Add({testing::Op::kOpenOrCreate, 2, testing::Fault::kMissingFile});
  EXPECT_EQ(files.OpenOrCreate(dir_ / "file").error, DosError::kPathNotFound);
  EXPECT_EQ(ReadFile(dir_ / "file"), "abc");
}

TEST_F(DosFilesTest, RenameMovesAndDeleteRemoves) {
  EXPECT_EQ(files_.Rename(dir_ / "file", dir_ / "moved"), DosError::kNone);
  EXPECT_FALSE(testing::FileExists(dir_ / "file"));
  EXPECT_EQ(ReadFile(dir_ / "moved"), "abc");
  EXPECT_EQ(files_.Delete(dir_ / "moved"), DosError::kNone);
  EXPECT_FALSE(testing::FileExists(dir_ / "moved"));

  // A link goes by itself; the file it points to, read-only or missing, stays as it is.
  ASSERT_EQ(symlink("locked", (dir_ / "to-locked").c_str()), 0);
  // Both link texts are relative and so start from the link's own directory: one leads to the
  // read-only file, the other to a name that does not exist.
  ASSERT_EQ(symlink("nowhere", (dir_ / "dangling").c_str()), 0);
  EXPECT_TRUE(files_.IsLink(dir_ / "to-locked"));
  EXPECT_FALSE(files_.IsLink(dir_ / "other"));
  // A plain file is refused with the code for a missing file, and the last check of this test
  // shows that it was not deleted.
  EXPECT_EQ(files_.DeleteLink(dir_ / "other"), DosError::kFileNotFound);
  // Delete refuses the read-only file itself, but its link can go: removing the link takes away a
  // directory entry and leaves the file's bytes alone.
  EXPECT_EQ(files_.DeleteLink(dir_ / "to-locked"), DosError::kNone);
  EXPECT_EQ(files_.DeleteLink(dir_ / "dangling"), DosError::kNone);
  EXPECT_FALSE(testing::FileExists(dir_ / "to-locked"));
  EXPECT_FALSE(testing::FileExists(dir_ / "dangling"));
  EXPECT_EQ(ReadFile(dir_ / "locked"), "ro");
  EXPECT_EQ(ReadFile(dir_ / "other"), "xyz");
}

TEST_F(DosFilesTest, SeekTakesAnyUnsignedOffsetAndReadsStopAtTheEnd) {
  Handle h = files_.Open(dir_ / "file").handle;
  ASSERT_NE(h, kNoHandle);
  char buf[8] = {};
  // 0xFFFFFFF0 is -16 as a signed 32-bit number. Taken as unsigned it is a position of 4294967280,
  // far past the three bytes of the file, so the seek succeeds and the read after it gets nothing.
  EXPECT_EQ(files_.Seek(h, 0xFFFFFFF0u), DosError::kNone);  // a negative position computed in 32 bits
  EXPECT_EQ(files_.Read(h, buf, 4).count, 0u);
  EXPECT_EQ(files_.Seek(h, 1), DosError::kNone);
  // From offset 1 in a file of three bytes only 3 - 1 = 2 bytes remain, so a request for eight
  // comes back short and without the rest being made up.
  Transfer t = files_.Read(h, buf, 8);
  EXPECT_EQ(t.count, 2u);
  EXPECT_EQ(std::string(buf, 2), "bc");
  EXPECT_EQ(files_.Size(h).length, 3);
  EXPECT_TRUE(files_.Close(h).ok());
  // Closing gives the handle up, so a second close of the same number must fail instead of
  // reaching whatever might hold it later.
  EXPECT_EQ(files_.Close(h).error, DosError::kInvalidHandle);
}

// Writes, seeks and reads are mixed on one handle without a flush in between, so pending bytes
// must take part in each of these calls. The text grows from "hello" to "hEllo" and ends as eight
// bytes with a gap.
TEST_F(DosFilesTest, BufferedWritesLandInOrderAcrossSeeksAndReads) {
  Handle h = files_.Create(dir_ / "new").handle;
  ASSERT_NE(h, kNoHandle);
  files_.Write(h, "hello", 5);
  files_.Seek(h, 1);
  files_.Write(h, "E", 1);
  // The overwrite at offset 1 changes a byte and adds none. The size must be 5 whether or not the
  // bytes have reached the host file yet.
  EXPECT_EQ(files_.Size(h).length, 5);
  files_.Seek(h, 0);
  char buf[5];
  // The read on the same handle has to see the earlier writes, even those that would otherwise
  // still wait in the buffer.
  ASSERT_EQ(files_.Read(h, buf, 5).count, 5u);
  EXPECT_EQ(std::string(buf, 5), "hEllo");
  files_.Seek(h, 7);  // past the end: the gap reads as zeros
  files_.Write(h, "!", 1);
  EXPECT_TRUE(files_.Close(h).ok());
  // Offsets 5 and 6 are the gap and offset 7 holds the mark, eight bytes in all. The length is
  // passed explicitly because a string built from the literal alone would stop at the first zero
  // byte.
  EXPECT_EQ(ReadFile(dir_ / "new"), std::string("hEllo\0\0!", 8));
}

TEST_F(DosFilesTest, LargeTransfersBypassTheBufferIntact) {
  // Two whole buffers and 123 bytes more, so the transfer is longer than the buffer and does not
  // end on a buffer boundary.
  std::string big(kBufferSize * 2 + 123, '\0');
  // The term i * 31 alone would repeat every 256 bytes and hide a lost or doubled block. The slow
  // term i / 7 breaks the repeat: byte 0 is 0, while byte 256 is 7936 + 36, which leaves 36.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 31 + i / 7);
  Handle h = files_.Create(dir_ / "big").handle;
  // One small write first leaves a byte pending, so the large one must not overtake it, and it
  // starts at offset 1 instead of at a boundary.
  files_.Write(h, "x", 1);
  files_.Write(h, big.data(), static_cast<uint32_t>(big.size()));
  // Reading back from offset 1 before the close checks the data through the same handle; the last
  // line of the test checks it again in the host file.
  files_.Seek(h, 1);
  std::string back(big.size(), '\0');
  EXPECT_EQ(files_.Read(h, back.data(), static_cast<uint32_t>(back.size())).count, big.size());
  EXPECT_EQ(back, big);
  EXPECT_TRUE(files_.Close(h).ok());
  EXPECT_EQ(ReadFile(dir_ / "big"), "x" + big);
}

TEST_F(DosFilesTest, AFullDiskShowsAsAnIncompleteWriteBack) {
  // On Linux this device can be opened, but a write to it fails for lack of space, which gives a
  // real full disk without filling one.
  Handle h = files_.Create("/dev/full").handle;
  ASSERT_NE(h, kNoHandle);
  EXPECT_EQ(files_.Write(h, "abc", 3).count, 3u);  // buffered
  WriteBack wb = files_.Flush(h);
  EXPECT_FALSE(wb.complete);
  // A full disk shows only in the complete flag, while the error stays kNone. The table test below
  // maps the host's disk-full failure to kAccessDenied, so a caller that looks at the error alone
  // would miss this case.
  EXPECT_EQ(wb.error, DosError::kNone);
  files_.Close(h);
}

TEST_F(DosFilesTest, DeviceFailuresComeBackAsTheirCodes) {
  testing::FaultFiles faulty(host::RealFileSystem());
  // Calls are numbered separately for each operation, so both faults wait for the first call of
  // their own kind.
  faulty.Add({testing::Op::kWrite, 1, testing::Fault::kWriteProtected});
  faulty.Add({testing::Op::kRead, 1, testing::Fault::kGeneralFailure});
  Files files(faulty);
  Handle h = files.Open(dir_ / "file").handle;
  char buf[4];
  EXPECT_EQ(files.Read(h, buf, 4).error, DosError::kGeneralFailure);
  // The byte goes into the buffer, so the write-protect failure does not appear until Close writes
  // it back. A caller that ignores the result of Close loses the error.
  files.Write(h, "q", 1);
  EXPECT_EQ(files.Close(h).error, DosError::kWriteProtect);
  // Both faults were really met, so the codes above come from them and not from some other
  // failure.
  EXPECT_EQ(faulty.fired(), 2);
}

TEST_F(DosFilesTest, TheHandleTableRunsOut) {
  // The fixture itself opens no handle, so the loop starts with the full number of free entries.
  // Opening one file again and again takes a new entry each time.
  int opened = 0;
  while (files_.Open(dir_ / "file").handle != kNoHandle) ++opened;
  // Handles start at kFirstHandle, so the entries below it are not available to files and do not
  // count here.
  EXPECT_EQ(opened, kHandleTable - kFirstHandle);
  EXPECT_EQ(files_.Open(dir_ / "file").error, DosError::kTooManyOpenFiles);
  EXPECT_EQ(files_.Create(dir_ / "never").error, DosError::kTooManyOpenFiles);
  EXPECT_FALSE(testing::FileExists(dir_ / "never"));  // refused before anything is made
}

TEST_F(DosFilesTest, AHardLinkedFileIsALinkThatGoesByItsNameAlone) {
  // A hard link gives one file two equal names. Neither is the original, which is why IsLink is
  // expected to be true for "file" as well as for "hard".
  ASSERT_EQ(link((dir_ / "file").c_str(), (dir_ / "hard").c_str()), 0);
  ASSERT_EQ(link((dir_ / "locked").c_str(), (dir_ / "hard-locked").c_str()), 0);
  EXPECT_TRUE(files_.IsLink(dir_ / "hard"));
  EXPECT_TRUE(files_.IsLink(dir_ / "file"));
  // A read-only file keeps the DOS rules whatever its names; a directory
  // always has several.
  EXPECT_FALSE(files_.IsLink(dir_ / "hard-locked"));
  // The refusal matches IsLink above: what is not reported as a link cannot be removed as one, so
  // a read-only file does not lose a name this way.
  EXPECT_EQ(files_.DeleteLink(dir_ / "hard-locked"), DosError::kFileNotFound);
  EXPECT_FALSE(files_.IsLink(dir_ / "sub"));
  EXPECT_FALSE(files_.IsLink(dir_ / "other"));
  EXPECT_EQ(files_.DeleteLink(dir_ / "hard"), DosError::kNone);
  EXPECT_FALSE(testing::FileExists(dir_ / "hard"));
  EXPECT_EQ(ReadFile(dir_ / "file"), "abc");
  EXPECT_FALSE(files_.IsLink(dir_ / "file")) << "its last name is a plain file again";
}

TEST_F(DosFilesTest, NoFileIsOpenedOrCreatedThroughALinkAndNewFilesKeepTheOwnersAccess) {
  // The directory sub exists, so an ordinary create that follows the link would succeed and make
  // sub/made. Only a refusal of the link itself keeps that name absent.
  ASSERT_EQ(symlink("sub/made", (dir_ / "dangling").c_str()), 0);
  ASSERT_EQ(symlink("file", (dir_ / "to-file").c_str()), 0);
  EXPECT_EQ(files_.Create(dir_ / "dangling").error, DosError::kAccessDenied);
  EXPECT_EQ(files_.OpenOrCreate(dir_ / "dangling").error, DosError::kAccessDenied);
  EXPECT_FALSE(testing::FileExists(dir_ / "sub/made"));
  // Nor is a file opened or emptied through a link that leads to one: a run
  // opens a linked source or target by the name it leads to.
  EXPECT_EQ(files_.OpenOrCreate(dir_ / "to-file").error, DosError::kAccessDenied);
  EXPECT_EQ(files_.Open(dir_ / "to-file").error, DosError::kAccessDenied);
  EXPECT_EQ(files_.Create(dir_ / "to-file").error, DosError::kAccessDenied);
  EXPECT_EQ(ReadFile(dir_ / "file"), "abc");
  // A loop of links is a path that cannot be resolved, as before.
  ASSERT_EQ(symlink("loop", (dir_ / "loop").c_str()), 0);
  // The link names itself. Unlike the links above it gives kPathNotFound, the code that the table
  // test pairs with a link loop.
  EXPECT_EQ(files_.Create(dir_ / "loop").error, DosError::kPathNotFound);
}

TEST_F(DosFilesTest, FileOfFollowsEveryLinkFromItsOwnDirectory) {
  // The file's name as FileOf writes it into a room of `room` bytes.
  auto FileOf = [this](const std::string& name, size_t room = 4096) {
    std::string file(room, '\0');
    return std::string(files_.FileOf(name, file));
  };
  ASSERT_EQ(mkdir((dir_ / "sub/deeper").c_str(), 0755), 0);
  ASSERT_EQ(symlink("deeper/step", (dir_ / "sub/first").c_str()), 0);
  ASSERT_EQ(symlink("../../other", (dir_ / "sub/deeper/step").c_str()), 0);
  ASSERT_EQ(symlink((dir_ / "file").c_str(), (dir_ / "absolute").c_str()), 0);
  ASSERT_EQ(symlink("gone.bmp", (dir_ / "sub/dangling").c_str()), 0);
  ASSERT_EQ(symlink("loop-b", (dir_ / "loop-a").c_str()), 0);
  ASSERT_EQ(symlink("loop-a", (dir_ / "loop-b").c_str()), 0);
  EXPECT_EQ(FileOf(dir_ / "file"), dir_ / "file");
  EXPECT_EQ(FileOf(dir_ / "missing"), dir_ / "missing");
  EXPECT_EQ(FileOf(dir_ / "sub/first"), dir_ / "sub/deeper/../../other");
  EXPECT_EQ(FileOf(dir_ / "absolute"), dir_ / "file");
  EXPECT_EQ(FileOf(dir_ / "sub/dangling"), dir_ / "sub/gone.bmp");
  // A loop leads to no file: the name stays, and the run reports it there.
  EXPECT_EQ(FileOf(dir_ / "loop-a"), dir_ / "loop-a");
  // So does a link whose file's name does not fit the room.
  EXPECT_EQ(FileOf(dir_ / "absolute", (dir_ / "file").size() - 1), dir_ / "absolute");
  EXPECT_EQ(FileOf(dir_ / "absolute", (dir_ / "file").size()), dir_ / "file");
}

TEST_F(DosFilesTest, SameFileSeesThroughOtherNamesAndLinks) {
  ASSERT_EQ(link((dir_ / "file").c_str(), (dir_ / "hard").c_str()), 0);
  ASSERT_EQ(symlink("file", (dir_ / "soft").c_str()), 0);
  EXPECT_TRUE(files_.SameFile(dir_ / "file", dir_ / "file"));
  // The two texts differ by "/./" but lead to one file, so comparing the names alone would not be
  // enough.
  EXPECT_TRUE(files_.SameFile(dir_ / "file", dir_.path() + "/./file"));
  EXPECT_TRUE(files_.SameFile(dir_ / "file", dir_ / "hard"));
  EXPECT_TRUE(files_.SameFile(dir_ / "soft", dir_ / "file"));
  // Neither name leads to a file, yet equal names must still count as the same. Two different
  // missing names do not, as the last line shows.
  EXPECT_TRUE(files_.SameFile(dir_ / "missing", dir_ / "missing"));
  EXPECT_FALSE(files_.SameFile(dir_ / "file", dir_ / "other"));
  EXPECT_FALSE(files_.SameFile(dir_ / "missing", dir_ / "missing2"));
}

// The DOS error code a program gets for each kind of host failure, as a user
// meets it (edition B shows it as its failure code): one table per rule of
// the host's mapping, the codes written as DOS numbers them.
struct FailureRule {
  const char* rule;
  std::vector<host::Failure> failures;
  int code;
};

const std::vector<FailureRule>& FailureRules() {
  using host::Failure;
  static const std::vector<FailureRule> rules = {
      {"no failure is no error", {Failure::kNone}, 0},
      // The file layer tells a missing folder from a missing file itself
      // (NamesFailWithTheirDosCodes): the host's word alone is a missing file.
      {"a missing file", {Failure::kNotFound}, 2},
      {"a missing folder on the way, or a name the host cannot resolve",
       {Failure::kNoFolder, Failure::kNameTooLong, Failure::kLinkLoop}, 3},
      {"no free handle", {Failure::kTooManyOpen}, 4},
      // A rename onto an existing name is refused, as a full directory refuses
      // a new entry.
      {"access denied", {Failure::kAccessDenied, Failure::kIsFolder, Failure::kExists, Failure::kDiskFull}, 5},
      {"a handle that is not open", {Failure::kBadHandle}, 6},
      {"no memory", {Failure::kNoMemory}, 8},
      {"a rename to another device", {Failure::kNotSameDevice}, 17},
      // Device failures: 19 plus the device's error number.
      {"a read-only file system is the write-protected disk", {Failure::kWriteProtected}, 19},
      {"an unknown unit", {Failure::kUnknownUnit}, 20},
      {"no medium, no device: the drive is not ready", {Failure::kNotReady}, 21},
      {"an unknown command", {Failure::kUnknownCommand}, 22},
      {"a CRC error", {Failure::kCrc}, 23},
      {"a bad request length", {Failure::kBadRequestLength}, 24},
      {"a seek error", {Failure::kSeekError}, 25},
      {"an unknown medium", {Failure::kUnknownMedium}, 26},
      {"a sector not found", {Failure::kSectorNotFound}, 27},
      {"out of paper", {Failure::kOutOfPaper}, 28},
      {"a write fault", {Failure::kWriteFault}, 29},
      {"a read fault", {Failure::kReadFault}, 30},
      {"an input/output error, and whatever else fails, is the general failure",
       {Failure::kDeviceFailure, Failure::kTooLarge, Failure::kInvalid, Failure::kNotSupported,
        Failure::kInterrupted},
       31},
  };
  return rules;
}

TEST(DosErrorTable, EachHostFailureGetsTheDosCodeOfItsRule) {
  for (const FailureRule& r : FailureRules()) {
    for (host::Failure failure : r.failures) {
      EXPECT_EQ(static_cast<int>(FromFailure(failure)), r.code) << r.rule << ": kind " << static_cast<int>(failure);
    }
  }
  // Every kind the host reports falls under one rule.
  for (int kind = 0; kind <= static_cast<int>(host::Failure::kDeviceFailure); ++kind) {
    int rules = 0;
    for (const FailureRule& r : FailureRules()) {
      rules += static_cast<int>(std::count(r.failures.begin(), r.failures.end(), static_cast<host::Failure>(kind)));
    }
    EXPECT_EQ(rules, 1) << "kind " << kind;
  }
  // Device failures are numbered from the write-protected disk on.
  for (int code = 0; code < 40; ++code) {
    const auto e = static_cast<DosError>(code);
    EXPECT_EQ(IsDeviceFailure(e), code >= 19 && code <= 31) << code;
    if (IsDeviceFailure(e)) {
      EXPECT_EQ(DeviceErrorNumber(e), code - 19) << code;
    }
  }
}

// The same codes through the file services, at the call that meets them: a
// host whose every open, read and rename fails with the kind asked.
class FailingHost final : public host::FileSystemWrapper {
 public:
  FailingHost() : FileSystemWrapper(host::RealFileSystem()) {}
  host::Failure failure = host::Failure::kNone;

  host::Result Open(std::string_view name, host::OpenOf of) override {
    return failure == host::Failure::kNone ? FileSystemWrapper::Open(name, of) : host::Result{-1, failure};
  }
  host::Result Read(int fd, void* buffer, size_t n) override {
    return failure == host::Failure::kNone ? FileSystemWrapper::Read(fd, buffer, n) : host::Result{-1, failure};
  }
  host::Result RenameNoReplace(std::string_view from, std::string_view to) override {
    return failure == host::Failure::kNone ? FileSystemWrapper::RenameNoReplace(from, to)
                                           : host::Result{-1, failure};
  }
};

TEST_F(DosFilesTest, TheFileServicesReportEachRulesCode) {
  FailingHost host;
  Files files(host);
  for (const FailureRule& r : FailureRules()) {
    for (host::Failure failure : r.failures) {
      if (failure == host::Failure::kNone) continue;
      SCOPED_TRACE(std::string(r.rule) + ": kind " + std::to_string(static_cast<int>(failure)));
      // A name in a folder that exists: the host's word decides.
      host.failure = failure;
      EXPECT_EQ(static_cast<int>(files.Open(dir_ / "file").error), r.code);
      // The file renamed is there: a name the host finds missing in a rename
      // is the new name's folder (NamesFailWithTheirDosCodes).
      const int rename_code = failure == host::Failure::kNotFound ? 3 : r.code;
      EXPECT_EQ(static_cast<int>(files.Rename(dir_ / "file", dir_ / "n2")), rename_code);
      host.failure = host::Failure::kNone;
      const Handle h = files.Open(dir_ / "file").handle;
      ASSERT_NE(h, kNoHandle);
      host.failure = failure;
      char buf[4];
      EXPECT_EQ(static_cast<int>(files.Read(h, buf, 4).error), r.code);
      host.failure = host::Failure::kNone;
      files.Close(h);
    }
  }
  EXPECT_EQ(ReadFile(dir_ / "file"), "abc");
}

}  // namespace
}  // namespace haldup::dos
