// What a user gets from `cmake --install`: the three programs under bin/, a
// manual page each under share/man/man1/, pages that render without a warning
// and show the programs' texts exactly as the programs write them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bmp.h"
#include "tests/support/process.h"

namespace haldup::testing {
namespace {

const char* const kEditions[] = {"haldup-a", "haldup-b", "haldup-c"};

// The sections every page has, in this order.
const char* const kSections[] = {"NAME",        "SYNOPSIS", "DESCRIPTION", "EXIT STATUS",
                                 "FILES",       "DIAGNOSTICS", "NOTES",    "SEE ALSO"};

// One installation into a fresh prefix, shared by the tests of this file.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new TempDir;
    install_ = new ProcessResult(
        RunProcess(HALDUP_CMAKE, {"--install", HALDUP_BIN_DIR, "--prefix", prefix_->path()}, "",
                   120000));
  }
  static void TearDownTestSuite() {
    delete install_;
    delete prefix_;
  }
  void SetUp() override {
    ASSERT_EQ(install_->exit_status, 0) << install_->out << install_->err;
  }

  static std::string Program(const std::string& name) { return *prefix_ / ("bin/" + name); }
  static std::string Page(const std::string& name) {
    return *prefix_ / ("share/man/man1/" + name + ".1");
  }

  // Runs groff over a page with the table preprocessor and every warning on.
  static ProcessResult Groff(const std::string& page, const std::vector<std::string>& device) {
    std::vector<std::string> args = {"-t", "-man", "-ww"};
    args.insert(args.end(), device.begin(), device.end());
    args.push_back(page);
    return RunProcess(HALDUP_GROFF, args, "");
  }

  static TempDir* prefix_;
  static ProcessResult* install_;
};

TempDir* Installed::prefix_ = nullptr;
ProcessResult* Installed::install_ = nullptr;

TEST_F(Installed, PutsEachProgramAndItsPageInPlace) {
  for (const char* edition : kEditions) {
    SCOPED_TRACE(edition);
    struct stat program {};
    ASSERT_EQ(stat(Program(edition).c_str(), &program), 0);
    EXPECT_TRUE(S_ISREG(program.st_mode));
    EXPECT_EQ(program.st_mode & 0111, 0111u) << "executable by everyone";

    struct stat page {};
    ASSERT_EQ(stat(Page(edition).c_str(), &page), 0);
    EXPECT_TRUE(S_ISREG(page.st_mode));
    EXPECT_EQ(page.st_mode & 0444, 0444u) << "readable by everyone";
    EXPECT_EQ(ReadFile(Page(edition)), ReadFile(std::string(HALDUP_MAN_DIR) + "/" + edition + ".1"));
  }
  // The installed program runs: a wrong command line shows its usage screen.
  ProcessResult usage = RunProcess(Program("haldup-a"), {}, "");
  EXPECT_EQ(usage.exit_status, 0);
  EXPECT_NE(usage.out.find("HALDUP.EXE"), std::string::npos) << usage.out;
}

TEST_F(Installed, PagesRenderWithoutWarnings) {
  ASSERT_STRNE(HALDUP_GROFF, "") << "groff is needed: run tools/install-test-deps.sh";
  for (const char* edition : kEditions) {
    // man runs the table preprocessor only for a page whose first line asks
    // for it; without it a table shows as raw source.
    const std::string source = ReadFile(Page(edition));
    if (source.find("\n.TS\n") != std::string::npos) {
      EXPECT_TRUE(source.starts_with("'\\\" t\n")) << edition << " has tables but no '\\\" t line";
    }
    for (const char* device : {"-Tutf8", "-Tascii"}) {
      SCOPED_TRACE(std::string(edition) + " " + device);
      ProcessResult r = Groff(Page(edition), {device, "-z"});
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(r.err, "");
    }
  }
}

// The page as a reader sees it, in plain text: one string per line, blanks at
// either end removed.
std::vector<std::string> RenderedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t first = line.find_first_not_of(' ');
    const size_t last = line.find_last_not_of(' ');
    lines.push_back(first == std::string::npos ? "" : line.substr(first, last - first + 1));
  }
  return lines;
}

TEST_F(Installed, PagesHaveTheSectionsInOrder) {
  ASSERT_STRNE(HALDUP_GROFF, "");
  for (const char* edition : kEditions) {
    SCOPED_TRACE(edition);
    ProcessResult r = Groff(Page(edition), {"-Tascii", "-P-cbou"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::vector<std::string> lines = RenderedLines(r.out);
    size_t at = 0;
    for (const char* section : kSections) {
      while (at < lines.size() && lines[at] != section) ++at;
      EXPECT_LT(at, lines.size()) << "section " << section << " missing or out of order";
    }
  }
}

// A situation in which a program shows text, and where that text goes.
struct Shown {
  const char* edition;
  const char* what;
  std::vector<std::string> args;
  std::string source;      // written to in.bmp unless empty
  bool read_only = false;  // in.bmp with no write permission
  bool on_stdout = false;  // else the screen, which is standard error without a terminal
};

// Every line of text that the program shows (line ends and blanks at either
// end aside) is a line of its rendered page: a message whose wording drifts
// from the page fails here.
TEST_F(Installed, PagesShowTheProgramsTextsExactly) {
  ASSERT_STRNE(HALDUP_GROFF, "");
  const std::string odd = MakeBmp(6, 3);
  const std::string tiny = "BM";
  const std::vector<std::string> halve = {"/1", "in.bmp", "out.bmp"};
  const Shown cases[] = {
      {"haldup-a", "usage screen", {}, "", false, true},
      {"haldup-a", "data-error message", halve, tiny, false, true},
      {"haldup-a", "size message", halve, odd, false, true},
      {"haldup-b", "usage screen", {}, ""},
      {"haldup-b", "data-error message", halve, tiny},
      {"haldup-b", "size message", halve, odd},
      {"haldup-b", "failure report of a missing source", {"/1", "missing.bmp", "out.bmp"}, "",
       false, true},
      {"haldup-c", "usage screen", {}, ""},
      {"haldup-c", "data-error message", halve, tiny},
      {"haldup-c", "size message", halve, odd},
      {"haldup-c", "failure report of a read-only source", halve, odd, true},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(std::string(c.edition) + ": " + c.what);
    TempDir dir;
    if (!c.source.empty()) {
      ASSERT_TRUE(WriteFile(dir / "in.bmp", c.source));
    }
    if (c.read_only) {
      ASSERT_EQ(chmod((dir / "in.bmp").c_str(), 0444), 0);
    }
    ProcessResult run = RunProcess(Program(c.edition), c.args, dir.path());
    const std::string& text = c.on_stdout ? run.out : run.err;
    ASSERT_NE(text, "") << "the program showed nothing";

    ProcessResult page = Groff(Page(c.edition), {"-Tascii", "-P-cbou"});
    ASSERT_EQ(page.exit_status, 0) << page.err;
    std::vector<std::string> page_lines = RenderedLines(page.out);
    std::string cleaned;
    for (char ch : text) cleaned += ch == '\r' ? '\n' : ch;
    for (const std::string& line : RenderedLines(cleaned)) {
      if (line.empty()) continue;
      EXPECT_NE(std::find(page_lines.begin(), page_lines.end(), line), page_lines.end())
          << "the page does not show \"" << line << "\"";
    }
  }
}

}  // namespace
}  // namespace haldup::testing
