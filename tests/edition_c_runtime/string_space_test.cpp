// The string space: where exhaustion (error 14) begins, that dead strings are
// reclaimed, and that a compaction keeps every live string's bytes.
#include "edition_c/runtime/string_space.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edition_c/runtime/strings.h"
#include "tests/edition_c_runtime/error_of.h"
#include "tests/edition_c_runtime/text_of.h"

namespace haldup::c_runtime {
namespace {

constexpr At kAt{7};

ByteString Filled(StringSpace& space, int32_t n, char c) {
  ByteString s = space.Allocate(n, kAt);
  s.Fill(0, static_cast<uint8_t>(c), s.length());
  return s;
}

TEST(StringSpace, ExhaustionBeginsWhereTheLiveBlocksFillTheSpace) {
  StringSpace space;
  ByteString big = Filled(space, kMaxStringLength, 'a');
  // What is left: the space less one block of 32767 bytes, less a new header.
  const int32_t room = static_cast<int32_t>(kStringSpaceSize - (kBlockHeader + kMaxStringLength) - kBlockHeader);
  EXPECT_EQ(space.largest_free(), room);
  EXPECT_EQ(ErrorOf([&] { space.Allocate(room + 1, kAt); }), kStringSpaceFull);
  ByteString rest = space.Allocate(room, kAt);
  EXPECT_EQ(space.live_bytes(), kStringSpaceSize);
  EXPECT_EQ(ErrorOf([&] { space.Allocate(1, kAt); }), kStringSpaceFull);
  EXPECT_EQ(ErrorOf([&] { space.Allocate(0, kAt); }), 0) << "an empty string takes no room";

  // An open file's record takes its share of the same space.
  rest = ByteString();
  space.ReserveRecord(kAt);
  EXPECT_EQ(ErrorOf([&] { space.Allocate(room - static_cast<int32_t>(kFileRecord) + 1, kAt); }),
            kStringSpaceFull);
  EXPECT_EQ(ErrorOf([&] { space.Allocate(room - static_cast<int32_t>(kFileRecord), kAt); }), 0);
  space.ReleaseRecord();
  EXPECT_EQ(space.largest_free(), room);
}

TEST(StringSpace, ARecordNeedsRoomToo) {
  StringSpace space;
  ByteString a = Filled(space, kMaxStringLength, 'a');
  ByteString b = Filled(space, static_cast<int32_t>(kStringSpaceSize - 2 * kBlockHeader - kMaxStringLength), 'b');
  EXPECT_EQ(ErrorOf([&] { space.ReserveRecord(kAt); }), kStringSpaceFull);
  b = ByteString();
  EXPECT_EQ(ErrorOf([&] { space.ReserveRecord(kAt); }), 0);
  EXPECT_EQ(space.records(), 1u);
}

TEST(StringSpace, AClearedSpaceIsFullWhereANewOneIs) {
  StringSpace space;
  {
    // A history that leaves dead blocks below the top, a record and a compaction.
    ByteString a = Filled(space, kMaxStringLength, 'a');
    ByteString b = Filled(space, 20000, 'b');
    a = ByteString();
    ByteString c = Filled(space, 20000, 'c');
    space.ReserveRecord(kAt);
    ASSERT_GT(space.compactions(), 0u);
  }
  space.Clear();
  EXPECT_EQ(space.live_bytes(), 0u);
  EXPECT_EQ(space.records(), 0u);
  EXPECT_EQ(space.compactions(), 0u);
  ByteString big = Filled(space, kMaxStringLength, 'x');
  ByteString next = Filled(space, 20000, 'y');
  EXPECT_EQ(space.compactions(), 0u) << "nothing of the old history is left to compact";
  next = ByteString();
  const int32_t room = static_cast<int32_t>(kStringSpaceSize - (kBlockHeader + kMaxStringLength) - kBlockHeader);
  EXPECT_EQ(space.largest_free(), room);
  EXPECT_EQ(ErrorOf([&] { space.Allocate(room + 1, kAt); }), kStringSpaceFull);
  ByteString rest = space.Allocate(room, kAt);
  EXPECT_EQ(TextOf(big), std::string(kMaxStringLength, 'x'));
}

TEST(StringSpace, DeadStringsAreReclaimedAndLiveOnesKeepTheirBytes) {
  StringSpace space;
  Strings strings(space);
  // A row loop: two rows read and an output row rewritten, row after row, with
  // a long-lived name below them. 100000 rows of 8000 bytes move 1.6 GB through
  // a 64 KB space.
  ByteString name = strings.Text("out.bmp", kAt);
  ByteString output = Filled(space, 4000, 'o');
  ByteString first, second;
  for (int row = 0; row < 100000; ++row) {
    first = Filled(space, 8000, static_cast<char>('A' + row % 26));
    second = Filled(space, 8000, static_cast<char>('a' + row % 26));
    ASSERT_EQ(TextOf(first), std::string(8000, static_cast<char>('A' + row % 26)));
    ASSERT_EQ(TextOf(second), std::string(8000, static_cast<char>('a' + row % 26)));
  }
  EXPECT_EQ(TextOf(name), "out.bmp");
  EXPECT_EQ(TextOf(output), std::string(4000, 'o'));
  EXPECT_EQ(space.live_bytes(), 4 * kBlockHeader + 7 + 4000 + 2 * 8000);
  // Each compaction makes room for several rows: far fewer than one per row.
  EXPECT_LT(space.compactions(), 100000u / 2);
}

TEST(StringSpace, CompactionKeepsLiveStringsInOrderAfterMovesAndShrinks) {
  StringSpace space;
  std::vector<ByteString> all;
  for (int i = 0; i < 40; ++i) all.push_back(Filled(space, 1000 + i, static_cast<char>('0' + i % 10)));
  for (int i = 0; i < 40; i += 3) all[static_cast<size_t>(i)] = ByteString();  // dead in the middle
  ByteString moved = std::move(all[5]);  // its block must follow the new owner
  space.Shrink(all[1], 10);              // not the newest: its slack waits
  ByteString filler = Filled(space, kMaxStringLength, 'z');  // only fits after a compaction
  EXPECT_EQ(space.compactions(), 1u);
  EXPECT_EQ(TextOf(all[1]), std::string(10, '1'));
  EXPECT_EQ(TextOf(moved), std::string(1005, '5'));
  for (int i = 2; i < 40; ++i) {
    if (i % 3 == 0 || i == 5) continue;
    SCOPED_TRACE(i);
    EXPECT_EQ(TextOf(all[static_cast<size_t>(i)]), std::string(static_cast<size_t>(1000 + i), static_cast<char>('0' + i % 10)));
  }
  EXPECT_EQ(TextOf(filler), std::string(kMaxStringLength, 'z'));
}

TEST(StringSpace, AsManyStringsOfOneByteAsTheSpaceHoldsKeepTheirBytes) {
  StringSpace space;
  std::vector<ByteString> all;
  all.reserve(StringSpace::kMostBlocks);
  while (true) {
    TakeRunError();
    ByteString s = space.Allocate(1, kAt);
    if (TakeRunError()) break;
    s.SetByteAt(0, static_cast<uint8_t>(all.size() * 7));
    all.push_back(std::move(s));
  }
  EXPECT_EQ(all.size(), kStringSpaceSize / (kBlockHeader + 1));
  // Every other one dies; longer strings take their room after a compaction,
  // and each survivor keeps its byte wherever it went.
  for (size_t i = 0; i < all.size(); i += 2) all[i] = ByteString();
  ByteString filler = Filled(space, 2000, 'f');
  EXPECT_GT(space.compactions(), 0u);
  for (size_t i = 1; i < all.size(); i += 2) {
    ASSERT_EQ(all[i].ByteAt(0), static_cast<uint8_t>(i * 7)) << i;
  }
  EXPECT_EQ(TextOf(filler), std::string(2000, 'f'));
}

TEST(StringSpace, OverwriteInPlaceDoesNotAllocate) {
  StringSpace space;
  Strings strings(space);
  ByteString row = strings.Repeat(640, 0, kAt);
  ByteString code = strings.Character(200, kAt);
  const uint32_t live = space.live_bytes();
  for (int x = 1; x <= 640; ++x) Strings::Overwrite(row, x, 1, code, kAt);
  EXPECT_EQ(space.live_bytes(), live);
  EXPECT_EQ(space.compactions(), 0u);
  EXPECT_EQ(TextOf(row), std::string(640, '\xC8'));
}

}  // namespace
}  // namespace haldup::c_runtime
