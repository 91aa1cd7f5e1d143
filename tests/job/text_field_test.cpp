// The fixed text field that holds the run states' names: what it keeps of a
// text, and that a copy is the field's own.
#include "job/text_field.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

namespace haldup::job {
namespace {

TEST(TextField, KeepsWhatFitsAndSaysWhenItCuts) {
  TextField<6> field;  // holds 5
  EXPECT_TRUE(field.empty());
  EXPECT_TRUE(field.Assign("abc"));
  EXPECT_EQ(field.view(), "abc");
  EXPECT_FALSE(field.Append("def"));
  EXPECT_EQ(field.view(), "abcde");
  EXPECT_FALSE(field.Append('x'));
  EXPECT_EQ(field.view(), "abcde");
  EXPECT_FALSE(field.Assign("123456789"));
  EXPECT_EQ(field.view(), "12345");
  EXPECT_TRUE(field.Assign(""));
  EXPECT_TRUE(field.empty());
  // The terminator after the text, as in the editions' fields.
  EXPECT_TRUE(field.Assign("ab"));
  EXPECT_EQ(std::strlen(field.view().data()), 2u);
}

TEST(TextField, TakesATextWrittenIntoItsOwnRoomOrCutFromItself) {
  TextField<16> field;
  const char written[] = "link/file";
  std::memcpy(field.Room().data(), written, sizeof written - 1);
  EXPECT_TRUE(field.Assign(std::string_view(field.Room().data(), sizeof written - 1)));
  EXPECT_EQ(field.view(), "link/file");
  EXPECT_TRUE(field.Assign(field.view().substr(5)));
  EXPECT_EQ(field.view(), "file");
}

TEST(TextField, ACopyIsTheFieldsOwn) {
  TextField<16> source_name, temp_name;
  temp_name.Assign("out.tmp");
  source_name = temp_name;
  temp_name.Assign("other");
  EXPECT_EQ(source_name.view(), "out.tmp");
  EXPECT_NE(source_name.view().data(), temp_name.view().data());
}

}  // namespace
}  // namespace haldup::job
