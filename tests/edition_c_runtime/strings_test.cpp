// String operations: results and edges, and each operation's error cases.
#include "edition_c/runtime/strings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/edition_c_runtime/error_of.h"
#include "tests/edition_c_runtime/space_fill.h"
#include "tests/edition_c_runtime/text_of.h"

namespace haldup::c_runtime {
namespace {

// Checks the string operations against literal expected bytes, for results, edges and refusals.
// Operations that make a string go through strings_ and take their room in space_, while the
// static ones read or overwrite strings that exist already. A refused call still returns normally
// and leaves an error pending, which has to be taken before the next check can tell its own
// failure from an old one. GoogleTest builds a new fixture for each test, so live strings and
// compaction counts never carry over from one test to another.
constexpr At kAt{3};

class StringsTest : public ::testing::Test {
 protected:
  ByteString S(std::string_view text) { return strings_.Text(text, kAt); }

  StringSpace space_;
  // Works on space_ itself, which is why the tests can read compaction counts there. Members are
  // initialised in declaration order, so space_ has to stay above this line.
  Strings strings_{space_};
};

// Positions count from 1 and a length past the end is cut, so Middle at 5 for 99 bytes gives
// "bmp". In the fractional case 1.5 rounds to 2 and 2.5 also to 2, which selects "ic".
TEST_F(StringsTest, PartsOfAString) {
  ByteString name = S("pic.bmp");
  EXPECT_EQ(TextOf(strings_.Left(name, 3, kAt)), "pic");
  EXPECT_EQ(TextOf(strings_.Left(name, 0, kAt)), "");
  EXPECT_EQ(TextOf(strings_.Left(name, 99, kAt)), "pic.bmp");
  EXPECT_EQ(TextOf(strings_.Middle(name, 4, 1, kAt)), ".");
  EXPECT_EQ(TextOf(strings_.Middle(name, 5, 99, kAt)), "bmp");
  EXPECT_EQ(TextOf(strings_.Middle(name, 7, kAt)), "p");
  EXPECT_EQ(TextOf(strings_.Middle(name, 8, kAt)), "") << "beyond the end";
  EXPECT_EQ(TextOf(strings_.Middle(name, 8, 5, kAt)), "");
  EXPECT_EQ(TextOf(strings_.Middle(name, 2, 0, kAt)), "");
  EXPECT_EQ(TextOf(strings_.Middle(name, 1.5L, 2.5L, kAt)), "ic") << "positions round ties to even";
  EXPECT_EQ(TextOf(name), "pic.bmp") << "operands never change";
}

// Results are positions counted from 1 in the whole string, wherever the search began, and 0 means
// not found. An empty search text is found at the start position while that lies within the
// string: 3 in "abc" gives 3, but 4 gives 0.
TEST_F(StringsTest, SearchFindsTheFirstOccurrenceFromAPosition) {
  struct Case {
    Real p;
    const char* s;
    const char* f;
    int16_t expected;
  } cases[] = {
      {1, "pic.bmp", ".", 4}, {1, "pic", ".", 0},   {5, "pic.bmp", ".", 0},   {4, "pic.bmp", ".", 4},
      {1, "a.b.c", ".", 2},   {3, "a.b.c", ".", 4}, {1, "abcabc", "cab", 3},  {2, "abc", "", 2},
      {3, "abc", "", 3},      {4, "abc", "", 0},    {1, "", "", 0},           {1, "", "a", 0},
      {1, "ab", "abc", 0},    {1, "\xFF\x01", "\x01", 2},
      // Texts that repeat themselves, and places where only a part matches.
      {1, "axbayb", "ayb", 4}, {1, "axxbayyb", "ayyb", 5}, {1, "aab", "ab", 2}, {2, "abab", "ab", 3},
      {1, "aaaaaaab", "aab", 6}, {1, "aaaaaaa", "aab", 0}, {3, "abcab", "ab", 4}, {5, "abcab", "ab", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.s) + " / " + c.f);
    // Each case runs with the search text as plain characters and again as a string of the space,
    // so both overloads must agree.
    EXPECT_EQ(Strings::Search(c.p, S(c.s), c.f, kAt), c.expected);
    EXPECT_EQ(Strings::Search(c.p, S(c.s), S(c.f), kAt), c.expected);
  }
  // The longest string: a text found at its very end, one that is not there.
  const std::string longest = std::string(32766, 'a') + "b";
  // The search text has 101 bytes and ends at byte 32767, so it starts at 32767 - 101 + 1 = 32667.
  EXPECT_EQ(Strings::Search(1, S(longest), std::string(100, 'a') + "b", kAt), 32667);
  EXPECT_EQ(Strings::Search(1, S(longest), "b", kAt), 32767);
  EXPECT_EQ(Strings::Search(32767, S(longest), "b", kAt), 32767);
  EXPECT_EQ(Strings::Search(1, S(longest), std::string(100, 'a') + "c", kAt), 0);
  // Found inside a run of places, the first of two there, and from a later place.
  const std::string run = std::string(20, 'x') + "abab" + std::string(20, 'x');
  EXPECT_EQ(Strings::Search(1, S(run), "ab", kAt), 21);
  // Position 22 is the "b" of the first "ab", so that occurrence is already passed and the one at
  // 23 is found. From 24 only a "b" and the trailing x's are left.
  EXPECT_EQ(Strings::Search(22, S(run), "ab", kAt), 23);
  EXPECT_EQ(Strings::Search(24, S(run), "ab", kAt), 0);
  EXPECT_EQ(Strings::Search(1, S(run), "xxab", kAt), 19);
}

// The bytes written are the least of n, the source's length and the room from p to the end. For p
// = 5 and n = 9 with "XYZ", two places are left in "abcdef", giving "abcdXY"; p = 7 lies just past
// the end and writes nothing, without an error.
TEST_F(StringsTest, OverwriteReplacesInPlaceAndNeverChangesTheLength) {
  struct Case {
    Real p, n;
    const char* s;
    const char* expected;
  } cases[] = {
      {1, 3, "XYZ", "XYZdef"},   {2, 1, "XYZ", "aXcdef"}, {5, 9, "XYZ", "abcdXY"},
      {6, 9, "XYZ", "abcdeX"},   {7, 9, "XYZ", "abcdef"}, {1, 0, "XYZ", "abcdef"},
      {3, 9, "", "abcdef"},      {1, 9, "123456789", "123456"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    ByteString t = S("abcdef");
    Strings::Overwrite(t, c.p, c.n, c.s, kAt);
    EXPECT_EQ(TextOf(t), c.expected);
  }
  ByteString t = S("abcdef");
  Strings::Overwrite(t, 3, "XY", kAt);
  EXPECT_EQ(TextOf(t), "abXYef");
  // Source and target overlap: "abX" from the start goes to bytes 2 to 4 of "abXYef". Copying
  // upwards byte by byte would read bytes it had just written and give "aaaaef".
  Strings::Overwrite(t, 2, 3, t, kAt);  // a string onto itself
  EXPECT_EQ(TextOf(t), "aabXef");
}

TEST_F(StringsTest, MadeStrings) {
  EXPECT_EQ(TextOf(strings_.Concat(S("out"), ".tmp", kAt)), "out.tmp");
  EXPECT_EQ(TextOf(strings_.Concat(S(""), S(""), kAt)), "");
  EXPECT_EQ(TextOf(strings_.Character(0, kAt)), std::string(1, '\0'));
  EXPECT_EQ(TextOf(strings_.Character(255, kAt)), "\xFF");
  EXPECT_EQ(TextOf(strings_.Repeat(3, 32, kAt)), "   ");
  EXPECT_EQ(TextOf(strings_.Repeat(0, 7, kAt)), "");
  // Packing puts the lowest byte first: 1078 is 0x436, so 36 04 00 00. The explicit length 4 keeps
  // the zero bytes, at which a plain literal would end.
  EXPECT_EQ(TextOf(strings_.Pack32(1078, kAt)), std::string("\x36\x04\x00\x00", 4));
  EXPECT_EQ(TextOf(strings_.Pack32(-1, kAt)), "\xFF\xFF\xFF\xFF");
  EXPECT_EQ(TextOf(strings_.Pack32(2.5L, kAt)), std::string("\x02\x00\x00\x00", 4));
  EXPECT_EQ(TextOf(strings_.Pack32(2147483647.0L, kAt)), "\xFF\xFF\xFF\x7F");
  EXPECT_EQ(TextOf(strings_.Copy(S("abc"), kAt)), "abc");

  // The longest string is 32767 bytes; a concatenation reaching 32768 is 15,
  // found before any room is sought.
  ByteString half = strings_.Repeat(16384, 'a', kAt);
  ByteString rest = strings_.Repeat(16000, 'b', kAt);
  EXPECT_EQ(strings_.Concat(rest, std::string(16767, 'c'), kAt).length(), 32767);
  EXPECT_EQ(ErrorOf([&] { strings_.Concat(half, half, kAt); }), kStringTooLong);
  EXPECT_EQ(ErrorOf([&] { strings_.Concat(rest, std::string(16768, 'c'), kAt); }), kStringTooLong);
}

// Both halves follow one pattern: a block to be freed, live strings above it, then a fill that
// takes the remaining room. The freed bytes then lie below live strings, and only a compaction
// makes them usable.
TEST_F(StringsTest, ViewsOfStringsInTheSpaceSurviveTheRoomMadeForTheResult) {
  // Each result only fits after a compaction, which moves its operands.
  ByteString dead = strings_.Repeat(30000, 'd', kAt);
  ByteString a = S("out");
  ByteString b = S(".tmp");
  // The fill must run while dead is still live, or it could take those 30000 bytes itself. At most
  // 5 bytes stay free, too few for the 7 of "out.tmp". The vector has to outlive the Concat call,
  // since dropping it would free the room again.
  std::vector<ByteString> fill = FillLeaving(space_, 5);
  dead = ByteString();
  ByteString joined = strings_.Concat(a, TextOf(b), kAt);
  EXPECT_EQ(TextOf(joined), "out.tmp");
  EXPECT_EQ(space_.compactions(), 1u);

  dead = strings_.Repeat(100, 'd', kAt);
  ByteString more = S("x");  // keeps the dead block below the top
  std::vector<ByteString> fill2 = FillLeaving(space_, 1);
  // Frees 100 bytes below the live strings, enough for the 7-byte copy once they are compacted,
  // which brings the count to 2.
  dead = ByteString();
  ByteString copy = strings_.Text(TextOf(joined), kAt);
  EXPECT_EQ(TextOf(copy), "out.tmp");
  EXPECT_EQ(space_.compactions(), 2u);
}

// Unpacking reads the lowest byte first as a signed number and ignores bytes beyond those it
// needs: 00 80 followed by "zz" is 0x8000, so -32768.
TEST_F(StringsTest, CodesAndPackedIntegers) {
  EXPECT_EQ(Strings::Code(S("\xC8xyz"), kAt), 200);
  EXPECT_EQ(Strings::CodeAt(S("ab\xFF"), 3, kAt), 255);
  EXPECT_EQ(Strings::Unpack16(S(std::string("\x08\x00", 2)), kAt), 8);
  EXPECT_EQ(Strings::Unpack16(S("\xFF\xFF"), kAt), -1);
  EXPECT_EQ(Strings::Unpack16(S(std::string("\x00\x80zz", 4)), kAt), -32768);
  EXPECT_EQ(Strings::Unpack32(S(std::string("\x36\x04\x00\x00", 4)), kAt), 1078);
  EXPECT_EQ(Strings::Unpack32(S("\xFE\xFF\xFF\xFF"), kAt), -2);
  EXPECT_EQ(Strings::Unpack32(S(std::string("\x00\x00\x00\x80", 4)), kAt), INT32_MIN);
}

// The pair "\xFF" and "a" would come out reversed if bytes were compared as signed chars. Length
// decides only when one string begins the other, so "b" is above "abc". Results are exactly -1, 0
// or 1.
TEST_F(StringsTest, ComparisonIsByUnsignedBytesThenLength) {
  struct Case {
    const char* a;
    const char* b;
    int expected;
  } cases[] = {
      {"abc", "abc", 0}, {"abc", "abd", -1}, {"\xFF", "a", 1}, {"ab", "abc", -1},
      {"b", "abc", 1},   {"", "", 0},        {"", "a", -1},    {"a", "A", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(Strings::Compare(S(c.a), S(c.b)), c.expected);
    EXPECT_EQ(Strings::Compare(S(c.a), c.b), c.expected);
  }
}

// Parsing takes the longest number at the front and ignores the rest; with no number there the
// result is 0, not an error. Blanks, tabs and line feeds are skipped first, but a carriage return
// is not, so "\r5" gives 0. E and D both mark an exponent, and one without digits is dropped: "1E"
// is 1.
TEST_F(StringsTest, NumberParse) {
  struct Case {
    const char* s;
    Real expected;
  } cases[] = {
      {"2", 2},          {" \t\n 7", 7},   {"-3", -3},        {"+4x", 4},      {"12abc", 12},
      {"1.5", 1.5L},     {".5", 0.5L},     {"1E3", 1000},     {"1D-2", 0.01L}, {"2e+2", 200},
      {"1E", 1},         {"", 0},          {"x", 0},          {"-", 0},        {".", 0},
      {"0", 0},          {"3 4", 3},       {"\r5", 0},        {"1024", 1024},  {"/2", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.s);
    EXPECT_EQ(Strings::NumberParse(S(c.s)), c.expected);
  }
  // Going through a double first would round twice and miss the long double literal.
  EXPECT_EQ(Strings::NumberParse(S("0.1")), 0.1L) << "rounded once, correctly";
  EXPECT_TRUE(RealForm<Real>::IsInf(Strings::NumberParse(S("1E99999"))));
}

// Two kinds of refusal are kept apart. A number that does not fit the integer type is kOverflow,
// such as 32768 as a length; one that fits but lies outside the operation's range is kBadArgument,
// such as -1.
TEST_F(StringsTest, ArgumentErrors) {
  ByteString s = S("abc");
  ByteString t = S("xyz");
  struct Case {
    const char* what;
    std::function<void()> call;
    int error;
  } cases[] = {
      {"left part, n < 0", [&] { strings_.Left(s, -1, kAt); }, kBadArgument},
      {"left part, n beyond 16 bits", [&] { strings_.Left(s, 32768, kAt); }, kOverflow},
      {"middle part, p < 1", [&] { strings_.Middle(s, 0, 1, kAt); }, kBadArgument},
      {"middle part, n < 0", [&] { strings_.Middle(s, 1, -1, kAt); }, kBadArgument},
      {"middle part, p < 1 beyond the end", [&] { strings_.Middle(s, 0, kAt); }, kBadArgument},
      {"overwrite, p < 1", [&] { Strings::Overwrite(t, 0, 1, "a", kAt); }, kBadArgument},
      {"overwrite, n < 0", [&] { Strings::Overwrite(t, 1, -1, "a", kAt); }, kBadArgument},
      {"search, p < 1", [&] { Strings::Search(0, s, "a", kAt); }, kBadArgument},
      {"search, p < 1 in an empty string", [&] { Strings::Search(0, ByteString(), "", kAt); }, kBadArgument},
      {"character, code 256", [&] { strings_.Character(256, kAt); }, kBadArgument},
      {"character, code -1", [&] { strings_.Character(-1, kAt); }, kBadArgument},
      {"code, empty", [&] { Strings::Code(ByteString(), kAt); }, kBadArgument},
      {"code of a byte beyond the end", [&] { Strings::CodeAt(S("ab"), 3, kAt); }, kBadArgument},
      {"code of byte 0", [&] { Strings::CodeAt(S("ab"), 0, kAt); }, kBadArgument},
      {"repeat, n < 0", [&] { strings_.Repeat(-1, 0, kAt); }, kBadArgument},
      {"repeat, n below 16 bits", [&] { strings_.Repeat(-32769, 0, kAt); }, kOverflow},
      {"repeat, code 256", [&] { strings_.Repeat(1, 256, kAt); }, kBadArgument},
      {"unpack 16, 1 byte", [&] { Strings::Unpack16(S("a"), kAt); }, kBadArgument},
      {"unpack 32, 3 bytes", [&] { Strings::Unpack32(S("abc"), kAt); }, kBadArgument},
      {"pack 32, 2^31", [&] { strings_.Pack32(2147483648.0L, kAt); }, kOverflow},
      {"text over 32767 bytes", [&] { strings_.Text(std::string(32768, 'a'), kAt); }, kStringTooLong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf(c.call), c.error);
  }
  // The refused overwrites above must not have written a byte.
  EXPECT_EQ(TextOf(t), "xyz");
}

TEST_F(StringsTest, TheFailureCarriesTheLocationOfItsStep) {
  // Drops any error still pending, so that the one taken below can only come from the Left call.
  // Its location 567 differs from the 3 that S passes, which shows whose step was recorded.
  TakeRunError();
  strings_.Left(S("a"), -1, At{567});
  std::optional<RuntimeError> error = TakeRunError();
  ASSERT_TRUE(error.has_value()) << "no error";
  EXPECT_EQ(error->number, kBadArgument);
  EXPECT_EQ(error->location, 567u);
}

}  // namespace
}  // namespace haldup::c_runtime
