// File operations by file number over the real host files (and injected device
// failures): results at the edges, writes that are committed at once (on the
// disk at once where it cannot reserve space, by the close where it can), and
// the error numbers of every operation.
#include "edition_c/runtime/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "edition_c/runtime/strings.h"
#include "tests/edition_c_runtime/error_of.h"
#include "tests/edition_c_runtime/space_fill.h"
#include "tests/support/fault_files.h"
#include "tests/support/process.h"
#include "tests/edition_c_runtime/text_of.h"

namespace haldup::c_runtime {
namespace {

using testing::FileExists;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// Every call in these tests passes this one position, because they compare error numbers and never
// the place an error came from. The 9 affects no result.
constexpr At kAt{9};

// GoogleTest builds a new fixture for each TEST_F, so every test starts with its own directory, an
// empty string space and a file table with no number open. The faults do nothing until a test adds
// a plan, and calls then reach the real file system.
class FilesTest : public ::testing::Test {
 protected:
  // In "ten" each byte is the digit of its own offset, so a read at position 8 starts with '8' and
  // a wrong offset shows at once. "locked" has to be written before the chmod, since afterwards it
  // is read-only.
  FilesTest() {
    WriteFile(dir_ / "ten", "0123456789");
    WriteFile(dir_ / "other", "xyz");
    WriteFile(dir_ / "locked", "ro");
    chmod((dir_ / "locked").c_str(), 0444);
    mkdir((dir_ / "sub").c_str(), 0755);
  }
  // Gives the path whether or not the file exists; several tests use it for names that must stay
  // missing.
  std::string P(const std::string& name) const { return dir_ / name; }

  // The order of these members matters: dos_ is built over faults_, and files_ over dos_ and
  // space_. C++ constructs members in declaration order and destroys them in reverse, so the table
  // goes first, while everything it refers to, and the directory, is still there.
  TempDir dir_;
  testing::FaultFiles faults_{host::RealFileSystem()};
  dos::Files dos_{faults_};
  StringSpace space_;
  FileTable files_{dos_, space_};
};

TEST_F(FilesTest, BinaryOpenCreatesAMissingFileEmpty) {
  files_.BinaryOpen(P("new.bmp"), 1, kAt);
  EXPECT_TRUE(FileExists(P("new.bmp")));
  EXPECT_EQ(files_.FileLength(1, kAt), 0);
  // Asking for 54 bytes of an empty file gives an empty string and no error, so a caller has to
  // look at the length it got.
  EXPECT_TRUE(files_.ByteRead(1, 54, kAt).empty());
}

TEST_F(FilesTest, ByteReadIsShortAtTheEndAndNeverFails) {
  // Offsets 0 to 4999 hold 'q' and offsets 5000 to 5009 the digits, 5010 bytes in all. The length
  // and the edge reads below follow from this layout.
  WriteFile(P("big"), std::string(5000, 'q') + "0123456789");
  files_.BinaryOpen(P("big"), 1, kAt);
  EXPECT_EQ(files_.FileLength(1, kAt), 5010);
  files_.PositionSet(1, 5000, kAt);
  EXPECT_EQ(TextOf(files_.ByteRead(1, 4096, kAt)), "0123456789") << "10 bytes before the end";
  EXPECT_TRUE(files_.ByteRead(1, 4096, kAt).empty()) << "at the end";
  // Setting the position beyond the end is no error in itself; the read that follows just yields
  // nothing.
  files_.PositionSet(1, 9000, kAt);
  EXPECT_TRUE(files_.ByteRead(1, 1, kAt).empty()) << "past the end";
  // Offsets 4998 and 4999 are the last two 'q's and 5000 is '0', which gives "qq0" and leaves the
  // position at 5001, where the next read finds "123".
  files_.PositionSet(1, 4998, kAt);
  EXPECT_EQ(TextOf(files_.ByteRead(1, 3, kAt)), "qq0");
  EXPECT_EQ(TextOf(files_.ByteRead(1, 3, kAt)), "123") << "the position advanced by 3";
  EXPECT_TRUE(files_.ByteRead(1, 0, kAt).empty());
  // A short read near the end takes no more of the string space than it yields.
  EXPECT_EQ(space_.live_bytes(), 0u);
}

TEST_F(FilesTest, WritesReachADiskThatCannotReserveAtOnce) {
  // The plan is persistent from the first reservation on, so no write in this test can fall back
  // on reserved space. That is what lets the test read the disk before any close.
  faults_.Add({testing::Op::kReserve, 1, testing::Fault::kUnsupported, /*persistent=*/true});
  files_.BinaryOpen(P("ten"), 1, kAt);
  files_.PositionSet(1, 8, kAt);
  // Writing four bytes at offset 8 replaces '8' and '9' and adds two more, so the length goes from
  // 10 to 12.
  files_.ByteWrite(1, "ABCD", kAt);
  EXPECT_EQ(ReadFile(P("ten")), "01234567ABCD") << "before any close";
  EXPECT_EQ(files_.FileLength(1, kAt), 12);
  files_.PositionSet(1, 14, kAt);  // beyond the end: allowed
  files_.ByteWrite(1, "Z", kAt);
  // Offsets 12 and 13 were never written and read back as zero bytes. The expected string needs
  // its explicit length of 15, because built from the literal alone it would stop at the first
  // zero.
  EXPECT_EQ(ReadFile(P("ten")), std::string("01234567ABCD\0\0Z", 15));
  files_.PositionSet(1, 2, kAt);
  EXPECT_EQ(TextOf(files_.ByteRead(1, 3, kAt)), "234") << "reads see the writes";

  files_.OutputOpen(P("other"), 2, kAt);
  EXPECT_EQ(ReadFile(P("other")), "") << "output open empties the file";
  // LineWrite adds a carriage return and a line feed to its text: one blank becomes 3 bytes and
  // the empty text 2, which makes the length of 5 checked below.
  files_.LineWrite(2, " ", kAt);
  EXPECT_EQ(ReadFile(P("other")), " \r\n");
  files_.LineWrite(2, "", kAt);
  EXPECT_EQ(ReadFile(P("other")), " \r\n\r\n");
  EXPECT_EQ(files_.FileLength(2, kAt), 5);
}

// Where the disk reserves the space of committed writes, they may stay in the
// buffer below until the close; the program sees them at once all the same.
TEST_F(FilesTest, CommittedWritesAreSeenAtOnceAndOnTheDiskByTheClose) {
  files_.BinaryOpen(P("ten"), 1, kAt);
  files_.PositionSet(1, 8, kAt);
  files_.ByteWrite(1, "ABCD", kAt);
  // The length has to count bytes that may not be on the disk yet: 8 kept and 4 written make 12.
  // Nothing here looks at the disk itself until both files are closed.
  EXPECT_EQ(files_.FileLength(1, kAt), 12);
  files_.PositionSet(1, 14, kAt);
  files_.ByteWrite(1, "Z", kAt);
  files_.PositionSet(1, 2, kAt);
  EXPECT_EQ(TextOf(files_.ByteRead(1, 3, kAt)), "234");
  files_.OutputOpen(P("other"), 2, kAt);
  files_.LineWrite(2, " ", kAt);
  files_.LineWrite(2, "", kAt);
  EXPECT_EQ(files_.FileLength(2, kAt), 5);
  // Both closes must come before the ReadFile calls, which go past the table and would miss bytes
  // still held in a buffer.
  files_.Close(1, kAt);
  files_.Close(2, kAt);
  EXPECT_EQ(ReadFile(P("ten")), std::string("01234567ABCD\0\0Z", 15));
  EXPECT_EQ(ReadFile(P("other")), " \r\n\r\n");
}

TEST_F(FilesTest, ANameHeldInTheStringSpaceSurvivesTheRoomMadeForTheRecord) {
  // A dead string below the name and a live one above: the record only fits
  // after a compaction, which moves the name.
  ByteString dead = space_.Allocate(20000, kAt);
  Strings strings(space_);
  ByteString name = strings.Text(P("named"), kAt);
  // The vector has to live until the open is done. If its strings died earlier, their room would
  // be free again and the record could fit without a compaction.
  std::vector<ByteString> above = FillLeaving(space_, 10);
  // Assigning an empty string releases the 20000 bytes, but only now, after the space above is
  // filled; released earlier, they could have been used up by the filling.
  dead = ByteString();
  files_.OutputOpen(name, 1, kAt);
  // The count proves that the open really took the path under test. The file under the right name
  // then shows that the open used the name's new place and not the old one.
  EXPECT_EQ(space_.compactions(), 1u);
  EXPECT_TRUE(FileExists(P("named")));
}

TEST_F(FilesTest, ANameLongerThanTheHostTakesIsAMissingPathAndTouchesNothing) {
  // A host whose file services take names as long as P("fits") and no longer.
  FileTable table(dos_, space_, P("fits").size());
  // Checked first because nothing below means anything on a table that could not be set up.
  ASSERT_TRUE(table.made());
  Strings strings(space_);
  const ByteString fits = strings.Text(P("fits"), kAt);
  // One byte longer than "fits" and so one byte over the limit, which tests the exact boundary
  // from both sides.
  const ByteString longer = strings.Text(P("fits2"), kAt);
  const ByteString ten = strings.Text(P("ten"), kAt);
  struct Case {
    const char* what;
    std::function<void()> call;
  } cases[] = {
      {"binary open", [&] { table.BinaryOpen(longer, 1, kAt); }},
      {"output open", [&] { table.OutputOpen(longer, 1, kAt); }},
      {"delete", [&] { table.Delete(longer, kAt); }},
      {"rename to it", [&] { table.Rename(ten, longer, kAt); }},
  };
  // The cases share one table, and number 1 is opened in two of them; the second gets
  // kPathNotFound only if the first left the number free.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf(c.call), kPathNotFound);
  }
  EXPECT_FALSE(FileExists(P("fits2")));
  EXPECT_EQ(ReadFile(P("ten")), "0123456789");
  // The fixture's own table has opened nothing here, so the count covers this table alone,
  // although both share the string space.
  EXPECT_EQ(space_.records(), 0u) << "the failed opens leave no record behind";
  // The longest name it takes, a string of the program, in every operation.
  table.OutputOpen(fits, 1, kAt);
  // The file's own name serves as its text, so after the final rename the content of "ten" proves
  // which file arrived there.
  table.LineWrite(1, fits, kAt);
  table.Close(1, kAt);
  EXPECT_EQ(ErrorOf([&] { table.Rename(fits, ten, kAt); }), kAccessDenied) << "ten is there";
  // Rename does not replace an existing file, so the target has to be deleted before the same
  // rename can succeed.
  table.Delete(ten, kAt);
  table.Rename(fits, ten, kAt);
  EXPECT_EQ(ReadFile(P("ten")), P("fits") + "\r\n");
}

// The first number is opened while the file has 10 bytes, and the second then extends it to 13. A
// read at 8 through the first must give 13 - 8 = 5 bytes, so a length remembered from its open
// would cut the result to "89".
TEST_F(FilesTest, ByteReadSeesAFileGrownUnderAnotherNumber) {
  files_.BinaryOpen(P("ten"), 1, kAt);
  files_.BinaryOpen(P("ten"), 2, kAt);
  files_.PositionSet(2, 10, kAt);
  files_.ByteWrite(2, "ABC", kAt);
  files_.PositionSet(1, 8, kAt);
  EXPECT_EQ(TextOf(files_.ByteRead(1, 100, kAt)), "89ABC");
  EXPECT_EQ(files_.FileLength(1, kAt), 13);
}

TEST_F(FilesTest, CloseFreesTheNumberAndIgnoresANumberNeverOpened) {
  EXPECT_EQ(ErrorOf([&] { files_.Close(3, kAt); }), 0);
  files_.OutputOpen(P("a"), 3, kAt);
  // An open file costs one record in the string space, and the close gives it back; the count
  // returns to 0 below.
  EXPECT_EQ(space_.records(), 1u);
  files_.Close(3, kAt);
  EXPECT_FALSE(files_.IsOpen(3));
  EXPECT_EQ(space_.records(), 0u);
  EXPECT_EQ(ErrorOf([&] { files_.Close(3, kAt); }), 0) << "twice";
  files_.BinaryOpen(P("a"), 3, kAt);  // the number is free again
  EXPECT_TRUE(files_.IsOpen(3));
}

TEST_F(FilesTest, DeleteAndRenameNeverReplace) {
  files_.Rename(P("ten"), P("moved"), kAt);
  EXPECT_EQ(ReadFile(P("moved")), "0123456789");
  EXPECT_FALSE(FileExists(P("ten")));
  // By now "moved" and "other" both exist, so this is the refused case, and the contents of both
  // are compared to show that neither was touched.
  EXPECT_EQ(ErrorOf([&] { files_.Rename(P("moved"), P("other"), kAt); }), kAccessDenied);
  EXPECT_EQ(ReadFile(P("moved")), "0123456789") << "both files stay as they were";
  EXPECT_EQ(ReadFile(P("other")), "xyz");
  files_.Delete(P("moved"), kAt);
  EXPECT_FALSE(FileExists(P("moved")));
}

TEST_F(FilesTest, ErrorNumbersOfTheFileOperations) {
  // Number 1 stays open for binary and 2 for output throughout, 4 is never opened, and 3 is where
  // the failing opens are tried. Each must leave 3 free, or the next case would report
  // kFileAlreadyOpen.
  files_.BinaryOpen(P("ten"), 1, kAt);
  files_.OutputOpen(P("out"), 2, kAt);
  const std::string long_name = P(std::string(128, 'n'));
  // The bytes before the zero name an existing file. An output open that stopped at the zero would
  // empty "other", which the check of its content after the loop would catch.
  std::string with_zero = P("other");
  with_zero.push_back('\0');
  // The same bad value can give different errors in different operations: number 0 is kBadArgument
  // for an open but kBadFileMode for a length, and an empty name is kBadArgument for a delete but
  // kBadFileName for an open or a rename.
  struct Case {
    const char* what;
    std::function<void()> call;
    int error;
  } cases[] = {
      {"open of a busy number", [&] { files_.BinaryOpen(P("other"), 1, kAt); }, kFileAlreadyOpen},
      {"output open of a busy number", [&] { files_.OutputOpen(P("other"), 2, kAt); }, kFileAlreadyOpen},
      {"open with an empty name", [&] { files_.BinaryOpen("", 3, kAt); }, kBadFileName},
      {"open with a zero byte in the name",
       [&] { files_.OutputOpen(with_zero, 3, kAt); }, kBadFileName},
      {"binary open, missing path", [&] { files_.BinaryOpen(P("none/x"), 3, kAt); }, kPathNotFound},
      {"output open, missing path", [&] { files_.OutputOpen(P("none/x"), 3, kAt); }, kPathNotFound},
      {"binary open, read-only file", [&] { files_.BinaryOpen(P("locked"), 3, kAt); }, kAccessDenied},
      {"output open, read-only file", [&] { files_.OutputOpen(P("locked"), 3, kAt); }, kAccessDenied},
      {"binary open, directory", [&] { files_.BinaryOpen(P("sub"), 3, kAt); }, kAccessDenied},
      {"open of number 0", [&] { files_.BinaryOpen(P("other"), 0, kAt); }, kBadArgument},
      {"open of number 256", [&] { files_.BinaryOpen(P("other"), 256, kAt); }, kBadArgument},
      {"byte read, not open", [&] { files_.ByteRead(4, 1, kAt); }, kBadFileMode},
      {"byte read, output file", [&] { files_.ByteRead(2, 1, kAt); }, kBadFileMode},
      {"byte read, k < 0", [&] { files_.ByteRead(1, -1, kAt); }, kBadArgument},
      {"byte write, not open", [&] { files_.ByteWrite(4, "a", kAt); }, kBadFileMode},
      {"byte write, output file", [&] { files_.ByteWrite(2, "a", kAt); }, kBadFileMode},
      {"position set, not open", [&] { files_.PositionSet(4, 0, kAt); }, kBadFileMode},
      {"position set, output file", [&] { files_.PositionSet(2, 0, kAt); }, kBadFileMode},
      {"position set, 2^31", [&] { files_.PositionSet(1, 2147483648.0L, kAt); }, kOverflow},
      {"line write, not open", [&] { files_.LineWrite(4, "a", kAt); }, kBadFileMode},
      {"line write, binary file", [&] { files_.LineWrite(1, "a", kAt); }, kBadFileMode},
      {"file length, not open", [&] { files_.FileLength(4, kAt); }, kBadFileMode},
      {"file length, number 0", [&] { files_.FileLength(0, kAt); }, kBadFileMode},
      {"delete, empty name", [&] { files_.Delete("", kAt); }, kBadArgument},
      {"delete, missing file", [&] { files_.Delete(P("none"), kAt); }, kFileNotFound},
      {"delete, missing path", [&] { files_.Delete(P("none/x"), kAt); }, kPathNotFound},
      {"delete, read-only file", [&] { files_.Delete(P("locked"), kAt); }, kAccessDenied},
      {"delete, directory", [&] { files_.Delete(P("sub"), kAt); }, kAccessDenied},
      {"rename, old name missing", [&] { files_.Rename(P("none"), P("x"), kAt); }, kFileNotFound},
      {"rename, new name exists", [&] { files_.Rename(P("other"), P("locked"), kAt); }, kAccessDenied},
      {"rename, new path missing", [&] { files_.Rename(P("other"), P("none/x"), kAt); }, kPathNotFound},
      {"rename, old path missing", [&] { files_.Rename(P("none/x"), P("y"), kAt); }, kPathNotFound},
      {"rename, old name over 127", [&] { files_.Rename(long_name, P("y"), kAt); }, kBadFileName},
      {"rename, new name over 127", [&] { files_.Rename(P("other"), long_name, kAt); }, kBadFileName},
      {"rename, empty name", [&] { files_.Rename(P("other"), "", kAt); }, kBadFileName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf(c.call), c.error);
  }
  EXPECT_EQ(ReadFile(P("other")), "xyz");
  EXPECT_TRUE(FileExists(P("locked")));
  EXPECT_FALSE(FileExists(P("y")));
  // The two records belong to numbers 1 and 2, still open since the start of the test.
  EXPECT_EQ(space_.records(), 2u) << "failed opens leave no record behind";
}

TEST_F(FilesTest, TooManyOpenFilesIs67) {
  int n = 1;
  int error = 0;
  // The bound of 40 only ends the loop if no open ever fails; error is then still 0 and the check
  // below reports it.
  for (; n <= 40 && error == 0; ++n) {
    std::string name = P("f");
    name += std::to_string(n);
    error = ErrorOf([&] { files_.OutputOpen(name, n, kAt); });
  }
  EXPECT_EQ(error, kTooManyFiles);
  // The loop increments n once more after the failing open. If open 16 failed, n would end at 17,
  // and n - 2 = 15 opens would have succeeded.
  EXPECT_EQ(n - 2, dos::kHandleTable - dos::kFirstHandle) << "every DOS handle was used first";
}

TEST_F(FilesTest, DeviceFailuresAndAFullDisk) {
  using testing::Fault;
  using testing::Op;
  // A full disk refuses the reservation and then stores part of the write:
  // the write itself reports it. A device that fails when committed bytes are
  // written out is reported there: at the write on a disk that cannot reserve,
  // at the close on one that can.
  const testing::FaultPlan kNoRoom{Op::kReserve, 1, Fault::kFullDisk, /*persistent=*/true};
  const testing::FaultPlan kCannotReserve{Op::kReserve, 1, Fault::kUnsupported, /*persistent=*/true};
  struct Case {
    const char* what;
    std::vector<testing::FaultPlan> plans;
    // The table and directory come in as parameters because each case gets new ones inside the
    // loop, after this array is built.
    std::function<void(FileTable&, const TempDir&)> call;
    int error;
    // Checking the count shows that the error came from the planned faults. On the full disk it is
    // 2, the refused reservation and the write after it.
    int fired;  // faults that fire: the reservation asked, and the failing call
  } cases[] = {
      {"byte write on a full disk", {kNoRoom, {Op::kWrite, 1, Fault::kFullDisk}},
       [](FileTable& f, const TempDir&) { f.ByteWrite(1, "abcd", kAt); }, kDiskFull, 2},
      {"line write on a full disk", {kNoRoom, {Op::kWrite, 1, Fault::kFullDisk}},
       [](FileTable& f, const TempDir&) { f.LineWrite(2, "abcd", kAt); }, kDiskFull, 2},
      {"write-protected: at the write where nothing can be reserved",
       {kCannotReserve, {Op::kWrite, 1, Fault::kWriteProtected}},
       [](FileTable& f, const TempDir&) { f.ByteWrite(1, "abcd", kAt); }, kWriteProtected, 2},
      {"write-protected: at the close that writes the reserved bytes out",
       {{Op::kWrite, 1, Fault::kWriteProtected}},
       [](FileTable& f, const TempDir&) {
         f.ByteWrite(1, "abcd", kAt);
         f.Close(1, kAt);
       },
       kWriteProtected, 1},
      {"not ready", {{Op::kRead, 1, Fault::kNotReady}},
       [](FileTable& f, const TempDir&) { f.ByteRead(1, 4, kAt); }, kDriveNotReady, 1},
      {"general failure", {{Op::kRead, 1, Fault::kGeneralFailure}},
       [](FileTable& f, const TempDir&) { f.ByteRead(1, 4, kAt); }, kDeviceFailure, 1},
      {"write-protected at create", {{Op::kCreate, 1, Fault::kWriteProtected}},
       [](FileTable& f, const TempDir& d) { f.OutputOpen(d / "z", 3, kAt); }, kWriteProtected, 1},
      {"general failure at delete", {{Op::kRemove, 1, Fault::kGeneralFailure}},
       [](FileTable& f, const TempDir& d) { f.Delete(d / "x", kAt); }, kDeviceFailure, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    WriteFile(dir / "x", "data");
    testing::FaultFiles faults(host::RealFileSystem());
    dos::Files dos(faults);
    StringSpace space;
    FileTable files(dos, space);
    // Both files are opened before any plan is added, so the faults cannot hit this preparation.
    // The calls rely on number 1 being binary and number 2 output.
    files.BinaryOpen(dir / "x", 1, kAt);
    files.OutputOpen(dir / "y", 2, kAt);
    for (testing::FaultPlan plan : c.plans) {
      // The opens may already have made calls of the same kind. With one create counted so far, a
      // planned 1 becomes 2 and hits the next create. The plan is a copy, so the table of cases
      // stays as written.
      plan.nth += faults.calls(plan.op);  // counted from here on
      faults.Add(plan);
    }
    EXPECT_EQ(ErrorOf([&] { c.call(files, dir); }), c.error);
    EXPECT_EQ(faults.fired(), c.fired);
  }
}

}  // namespace
}  // namespace haldup::c_runtime
