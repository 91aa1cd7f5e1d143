// What a user gets from `cmake --install`: each edition's program under bin/
// and the name haldup running edition A, a manual page each and the overview page
// haldup(1) under share/man/man1/, compressed, pages that render without a
// warning and show the programs' texts exactly as the programs write them,
// bash completion, and the licence.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bmp.h"
#include "tests/support/editions.h"
#include "tests/support/process.h"

namespace haldup::testing {
namespace {

// The manual pages of the programs: the overview, then one per edition.
const std::vector<std::string>& Pages() {
  static const std::vector<std::string> pages = [] {
    std::vector<std::string> all = {"haldup"};
    for (Edition edition : kEditions) all.push_back(edition.program);
    return all;
  }();
  return pages;
}
// The commands that prepare an image and bring a result back, with a page each.
const char* const kCommands[] = {"haldup-fit", "haldup-unfit"};

// The sections every edition's page has, in this order.
const std::vector<std::string> kEditionSections = {
    "NAME",        "SYNOPSIS", "DESCRIPTION", "PREPARING AN IMAGE", "EXIT STATUS", "FILES",
    "DIAGNOSTICS", "NOTES",    "EXAMPLES",    "SEE ALSO"};
// The overview page's sections, in this order.
const std::vector<std::string> kOverviewSections = {
    "NAME", "SYNOPSIS", "DESCRIPTION", "EDITIONS", "PREPARING AN IMAGE", "EXAMPLES", "SEE ALSO"};

// One installation into a fresh prefix, shared by the tests of this file.
class Installed : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    prefix_ = new TempDir;
    install_ = new ProcessResult(
        RunProcess(HALDUP_CMAKE, {"--install", HALDUP_BIN_DIR, "--prefix", prefix_->path()}, "",
                   120000));
    // groff reads no compressed page: each is unpacked beside the prefix.
    pages_ = new TempDir;
    for (const std::string& page : Pages()) {
      ProcessResult unpacked = RunProcess(HALDUP_GZIP, {"-dc", Page(page)}, "");
      if (unpacked.exit_status == 0) WriteFile(*pages_ / (page + ".1"), unpacked.out);
    }
  }
  static void TearDownTestSuite() {
    delete pages_;
    delete install_;
    delete prefix_;
  }
  void SetUp() override {
    ASSERT_EQ(install_->exit_status, 0) << install_->out << install_->err;
  }

  static std::string Program(const std::string& name) { return *prefix_ / ("bin/" + name); }
  // The installed, compressed page, and the same page unpacked.
  static std::string Page(const std::string& name) {
    return *prefix_ / ("share/man/man1/" + name + ".1.gz");
  }
  static std::string Unpacked(const std::string& name) { return *pages_ / (name + ".1"); }

  // Runs groff over a page with the table preprocessor and every warning on.
  static ProcessResult Groff(const std::string& page, const std::vector<std::string>& device) {
    std::vector<std::string> args = {"-t", "-man", "-ww"};
    args.insert(args.end(), device.begin(), device.end());
    args.push_back(page);
    return RunProcess(HALDUP_GROFF, args, "");
  }

  static TempDir* prefix_;
  static ProcessResult* install_;
  static TempDir* pages_;
};

TempDir* Installed::prefix_ = nullptr;
ProcessResult* Installed::install_ = nullptr;
TempDir* Installed::pages_ = nullptr;

TEST_F(Installed, PutsEachProgramAndItsPageInPlace) {
  for (Edition edition : kEditions) {
    SCOPED_TRACE(edition.program);
    struct stat program {};
    ASSERT_EQ(stat(Program(edition.program).c_str(), &program), 0);
    EXPECT_TRUE(S_ISREG(program.st_mode));
    EXPECT_EQ(program.st_mode & 0111, 0111u) << "executable by everyone";
  }
  for (const std::string& name : Pages()) {
    SCOPED_TRACE(name);
    struct stat page {};
    ASSERT_EQ(stat(Page(name).c_str(), &page), 0);
    EXPECT_TRUE(S_ISREG(page.st_mode));
    EXPECT_EQ(page.st_mode & 0444, 0444u) << "readable by everyone";
    EXPECT_EQ(ReadFile(Unpacked(name)), ReadFile(std::string(HALDUP_MAN_DIR) + "/" + name + ".1"));
    // Compressed the way Debian asks (gzip -9n): no file name and no time
    // stamp in the header, so the same page always gives the same bytes.
    const std::string packed = ReadFile(Page(name));
    ASSERT_GE(packed.size(), 10u);
    EXPECT_EQ(packed.substr(0, 3), std::string("\x1f\x8b\x08", 3));
    EXPECT_EQ(packed[3] & 0x08, 0) << "the header holds a file name";
    EXPECT_EQ(packed.substr(4, 4), std::string(4, '\0')) << "the header holds a time stamp";
  }
  // The installed program runs: a wrong command line shows its usage screen.
  ProcessResult usage = RunProcess(Program(Edition::kA.program), {}, "");
  EXPECT_EQ(usage.exit_status, 0);
  EXPECT_NE(usage.out.find("HALDUP.EXE"), std::string::npos) << usage.out;
  // The licence travels with the programs.
  EXPECT_EQ(ReadFile(*prefix_ / "share/doc/haldup/LICENSE"),
            ReadFile(std::string(HALDUP_SOURCE_DIR) + "/LICENSE"));
}

// `haldup` is edition A under the name legacy scripts call: the same job, the
// same texts, the same files left.
TEST_F(Installed, HaldupRunsEditionA) {
  TempDir dir;
  ASSERT_TRUE(WriteFile(dir / "a.bmp", MakeBmp(8, 6)));
  ProcessResult run = RunProcess(Program("haldup"), {"/1", "a.bmp", "b.bmp"}, dir.path());
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(run.out, "33% 66% 100% \r\n");
  EXPECT_EQ(ReadFile(dir / "b.bmp").size(), 1078u + 4 * 3);
  EXPECT_FALSE(FileExists(dir / "b.tmp"));

  ProcessResult usage = RunProcess(Program("haldup"), {}, "");
  EXPECT_NE(usage.out.find(std::string("(edition ") + Edition::kA.letter + ","), std::string::npos) << usage.out;
}

TEST_F(Installed, PagesRenderWithoutWarnings) {
  ASSERT_STRNE(HALDUP_GROFF, "") << "groff is needed: run tools/install-test-deps.sh";
  for (const std::string& name : Pages()) {
    // man runs the table preprocessor only for a page whose first line asks
    // for it; without it a table shows as raw source.
    const std::string source = ReadFile(Unpacked(name));
    if (source.find("\n.TS\n") != std::string::npos) {
      EXPECT_TRUE(source.starts_with("'\\\" t\n")) << name << " has tables but no '\\\" t line";
    }
    for (const char* device : {"-Tutf8", "-Tascii"}) {
      SCOPED_TRACE(name + " " + device);
      ProcessResult r = Groff(Unpacked(name), {device, "-z"});
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(r.err, "");
    }
  }
}

// haldup-fit and haldup-unfit: installed beside the programs, runnable, each
// with its page (compressed as the others, rendering without a warning) and
// its name linked to the completion file.
TEST_F(Installed, PutsTheFitCommandsInPlace) {
  ASSERT_STRNE(HALDUP_GROFF, "");
  for (const char* name : kCommands) {
    SCOPED_TRACE(name);
    struct stat program {};
    ASSERT_EQ(stat(Program(name).c_str(), &program), 0);
    EXPECT_EQ(program.st_mode & 0111, 0111u) << "executable by everyone";
    ProcessResult help = RunProcess(Program(name), {"--help"}, "");
    EXPECT_EQ(help.exit_status, 0) << help.err;
    EXPECT_TRUE(help.out.starts_with(std::string("usage: ") + name + " ")) << help.out;
    const std::string packed = ReadFile(Page(name));
    ASSERT_GE(packed.size(), 10u);
    EXPECT_EQ(packed.substr(4, 4), std::string(4, '\0')) << "the header holds a time stamp";
    ProcessResult unpacked = RunProcess(HALDUP_GZIP, {"-dc", Page(name)}, "");
    ASSERT_EQ(unpacked.exit_status, 0);
    EXPECT_EQ(unpacked.out, ReadFile(std::string(HALDUP_MAN_DIR) + "/" + name + ".1"));
    TempDir dir;
    ASSERT_TRUE(WriteFile(dir / "page.1", unpacked.out));
    for (const char* device : {"-Tutf8", "-Tascii"}) {
      ProcessResult r = Groff(dir / "page.1", {device, "-z"});
      EXPECT_EQ(r.exit_status, 0);
      EXPECT_EQ(r.err, "") << device;
    }
    char target[4096] = {};
    const std::string link = *prefix_ / ("share/bash-completion/completions/" + std::string(name));
    ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0) << link;
    EXPECT_STREQ(target, "haldup");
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
  for (const std::string& name : Pages()) {
    SCOPED_TRACE(name);
    ProcessResult r = Groff(Unpacked(name), {"-Tascii", "-P-cbou"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    std::vector<std::string> lines = RenderedLines(r.out);
    size_t at = 0;
    for (const std::string& section :
         name == "haldup" ? kOverviewSections : kEditionSections) {
      while (at < lines.size() && lines[at] != section) ++at;
      EXPECT_LT(at, lines.size()) << "section " << section << " missing or out of order";
    }
  }
}

// A situation in which a program shows text, and where that text goes.
struct Shown {
  Edition edition;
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
      {Edition::kA, "usage screen", {}, "", false, true},
      {Edition::kA, "data-error message", halve, tiny, false, true},
      {Edition::kA, "size message", halve, odd, false, true},
      {Edition::kB, "usage screen", {}, ""},
      {Edition::kB, "data-error message", halve, tiny},
      {Edition::kB, "size message", halve, odd},
      {Edition::kB, "failure report of a missing source", {"/1", "missing.bmp", "out.bmp"}, "",
       false, true},
      {Edition::kC, "usage screen", {}, ""},
      {Edition::kC, "data-error message", halve, tiny},
      {Edition::kC, "size message", halve, odd},
      {Edition::kC, "failure report of a read-only source", halve, odd, true},
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(std::string(c.edition.program) + ": " + c.what);
    TempDir dir;
    if (!c.source.empty()) {
      ASSERT_TRUE(WriteFile(dir / "in.bmp", c.source));
    }
    if (c.read_only) {
      ASSERT_EQ(chmod((dir / "in.bmp").c_str(), 0444), 0);
    }
    ProcessResult run = RunProcess(Program(c.edition.program), c.args, dir.path());
    const std::string& text = c.on_stdout ? run.out : run.err;
    ASSERT_NE(text, "") << "the program showed nothing";

    ProcessResult page = Groff(Unpacked(c.edition.program), {"-Tascii", "-P-cbou"});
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

// What bash offers on Tab, with the installed completion file loaded, for the
// word being typed at a position of the command line.
struct Completion {
  std::string command;
  int word;          // 1: the operation; 2, 3: the file names
  std::string typed;
  std::string offered;  // the offers, sorted, one a line; readline quotes a * as the word was begun
};

TEST_F(Installed, CompletionOffersTheOperationsThenBmpFiles) {
  TempDir dir;
  for (const char* name : {"a.bmp", "B.BMP", "c.png", "d.bmpx"}) {
    ASSERT_TRUE(WriteFile(dir / name, "x"));
  }
  ASSERT_EQ(mkdir((dir / "pics").c_str(), 0755), 0);
  const Completion cases[] = {
      {Edition::kA.program, 1, "",
       "*1\n*2\n*3\n*4\n*5\n*6\n*7\n*8\n*9\n"
       "/1\n/2\n/3\n/4\n/5\n/6\n/7\n/8\n/9\n"},
      {Edition::kB.program, 1, "/", "/1\n/2\n/3\n/4\n/5\n/6\n/7\n/8\n/9\n"},
      {Edition::kC.program, 1, "*", "*1\n*2\n*3\n*4\n*5\n*6\n*7\n*8\n*9\n"},
      {"haldup", 1, "\\*3", "*3\n"},
      {"haldup", 1, "'*", "*1\n*2\n*3\n*4\n*5\n*6\n*7\n*8\n*9\n"},
      {"haldup", 1, "\"/", "/1\n/2\n/3\n/4\n/5\n/6\n/7\n/8\n/9\n"},
      {"haldup", 1, "/0", ""},
      {Edition::kA.program, 2, "", "B.BMP\na.bmp\npics\n"},
      {Edition::kB.program, 3, "a", "a.bmp\n"},
      {Edition::kC.program, 2, "p", "pics\n"},
      {Edition::kA.program, 4, "", ""},
  };
  for (const Completion& c : cases) {
    SCOPED_TRACE(c.command + " word " + std::to_string(c.word) + " typed \"" + c.typed + "\"");
    std::string words = c.command;
    for (int i = 1; i < c.word; ++i) words += i == 1 ? " /1" : " x.bmp";
    const std::string script =
        "source \"$1\"; COMP_WORDS=(" + words + " \"$2\"); COMP_CWORD=" +
        std::to_string(c.word) + "; _haldup; " +
        "((${#COMPREPLY[@]})) && printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort";
    ProcessResult r = RunProcess(
        "/bin/bash",
        {"-c", script, "bash", *prefix_ / ("share/bash-completion/completions/" + c.command),
         c.typed},
        dir.path());
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, c.offered);
  }
}

}  // namespace
}  // namespace haldup::testing
