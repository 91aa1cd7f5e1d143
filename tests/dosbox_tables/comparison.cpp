/*
 * Runs the cases that the Linux tests share on both builds and fails where the two differ in exit
 * status, redirected output, files left or screen. CompareWithDos checks its lists of exclusions
 * and open differences, runs each remaining case in a terminal on Linux, and queues one DOS run
 * for each screen start in kDosStarts, each in a folder of its own. The queue goes to DOSBox as
 * one batch, and outcomes are matched to their cases by index. Linux's raw output is then rendered
 * from the same start as the DOS screen, so that the two can be compared cell by cell.
 * WhyDosCannotHold must see a set-up before either build runs on it.
 */
#include "tests/dosbox_tables/comparison.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <set>

#include "tests/dosbox_tables/dos_screen.h"
#include "tests/support/process.h"
#include "tests/support/terminal.h"

namespace haldup::testing {
namespace {

namespace fs = std::filesystem;

// The count takes in the space that Tail puts before the first word. The tail's area in a DOS
// program's prefix is 128 bytes, of which the length byte and the closing carriage return take
// two.
constexpr size_t kMostTailBytes = 126;

// The DOS program of an edition: HALDUP-<letter>.EXE.
std::string DosProgram(Edition edition) { return std::string("HALDUP-") + edition.letter + ".EXE"; }

// The cast to unsigned char matters: toupper is undefined for a negative char, which bytes from
// 80h up can be.
std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// A name that DOS keeps as it is spelled (but for case): a stem of 1 to 8
// characters and an extension of up to 3 after one dot, of the characters
// that a DOS name may hold.
bool IsDosName(const std::string& name) {
  static const std::string kAllowed = "_$~!#%&'@^`{}()-";
  // The split is at the first dot. In "a.b.c" the extension becomes "b.c", short enough, but its
  // dot is not in kAllowed and so the name is refused below.
  const size_t dot = name.find('.');
  const std::string stem = name.substr(0, dot);
  const std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
  // A leading dot leaves an empty stem, so ".profile" is refused here.
  if (stem.empty() || stem.size() > 8 || extension.size() > 3) return false;
  if (dot != std::string::npos && extension.empty()) return false;  // DOS drops a trailing dot
  for (char c : stem + extension) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && kAllowed.find(c) == std::string::npos) return false;
  }
  return true;
}

// A path typed on the command line: names between '/', and "." and "..".
bool IsDosPath(const std::string& path) {
  // Each turn takes the part up to the next slash. An empty part is no DOS name, so "/a", "a//b",
  // "a/" and the empty path are refused.
  size_t from = 0;
  while (true) {
    const size_t slash = path.find('/', from);
    const std::string part = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
    if (part != "." && part != ".." && !IsDosName(part)) return false;
    if (slash == std::string::npos) return true;
    from = slash + 1;
  }
}

// Each word gets a space before it, the first too: {"*1", "a.bmp"} gives " *1 a.bmp", 9 bytes.
// Nothing is quoted, so a space inside a word would split it on DOS; IsDosPath refuses such words
// after the first.
std::string Tail(const std::vector<std::string>& args) {
  std::string tail;
  for (const std::string& word : args) tail += " " + word;
  return tail;
}

// The files under `dir`, by their paths relative to it as DOS compares them.
std::map<std::string, std::string> FilesOf(const std::string& dir) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  // The error code form does not throw: a folder that cannot be opened gives an empty map, and an
  // error on the way ends the walk with what was read so far.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Folders make no entry, so an empty folder left by one build alone does not count as a
    // difference.
    if (it->is_regular_file() && !it->is_symlink()) {
      files[Upper(it->path().lexically_relative(dir).string())] = ReadFile(it->path().string());
    }
  }
  return files;
}

// Bytes for a message: printable as they are, the others as \xNN.
std::string Shown(const std::string& bytes) {
  std::string text;
  for (unsigned char c : bytes) {
    // The backslash is escaped as well, so that a literal "\x41" in the bytes cannot be read as
    // one escaped byte.
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      text += static_cast<char>(c);
    } else {
      static const char kDigits[] = "0123456789abcdef";
      text += std::string("\\x") + kDigits[c >> 4] + kDigits[c & 15];
    }
  }
  return text;
}

// Where two texts first differ, with some bytes of each from there.
std::string TextDifference(const std::string& linux_text, const std::string& dos_text) {
  // The form with both ends stops at the shorter text's end, so "abc" against "abcd" differs at
  // byte 3.
  const auto first = std::mismatch(linux_text.begin(), linux_text.end(), dos_text.begin(), dos_text.end());
  const size_t at = static_cast<size_t>(first.first - linux_text.begin());
  // Up to 40 bytes before the difference are shown for context: a difference at byte 100 shows
  // bytes 60 to 179. Since `from` is not past `at`, it lies within both texts and substr cannot
  // throw.
  const size_t from = at > 40 ? at - 40 : 0;
  return "Linux " + std::to_string(linux_text.size()) + " bytes, DOS " + std::to_string(dos_text.size()) +
         " bytes, first different at byte " + std::to_string(at) + ":\n  Linux ..." +
         Shown(linux_text.substr(from, 120)) + "\n  DOS   ..." + Shown(dos_text.substr(from, 120));
}

std::string FilesDifference(const std::map<std::string, std::string>& linux_files,
                            const std::map<std::string, std::string>& dos_files) {
  std::string text;
  std::set<std::string> names;
  for (const auto& [name, bytes] : linux_files) names.insert(name);
  for (const auto& [name, bytes] : dos_files) names.insert(name);
  for (const std::string& name : names) {
    // A name comes from at least one of the two maps, so when one lookup fails the other iterator
    // can be dereferenced.
    auto l = linux_files.find(name);
    auto d = dos_files.find(name);
    if (d == dos_files.end()) {
      text += "  " + name + ": left by Linux (" + std::to_string(l->second.size()) + " bytes), not by DOS\n";
    } else if (l == linux_files.end()) {
      text += "  " + name + ": left by DOS (" + std::to_string(d->second.size()) + " bytes), not by Linux\n";
    } else if (l->second != d->second) {
      text += "  " + name + ": " + TextDifference(l->second, d->second) + "\n";
    }
  }
  return text;
}

// A case as run on Linux, and the folders of its DOS runs.
struct PreparedCase {
  // Points into the caller's list of cases, which must stay in place until the comparison ends.
  const SharedCase* shared = nullptr;
  TerminalRun linux_run;
  std::map<std::string, std::string> linux_files;
  // A DosCase is given just the folder's path; the objects are owned here until the files that DOS
  // left have been read.
  std::vector<std::unique_ptr<TempDir>> dos_folders;  // one for each start
  // Index into the batch of this case's first start; start s is at first_dos_case + s. With three
  // starts, the second prepared case begins at 3.
  size_t first_dos_case = 0;
};

}  // namespace

// Gives the first reason found, or "" when there is none. It looks at the folder as the set-up
// left it, so it must be called before a program runs there.
std::string WhyDosCannotHold(const TempDir& dir, const std::vector<std::string>& args) {
  // The first word is not held to be a path: an operation such as "*1" or "/1" would be refused as
  // a name.
  for (size_t i = 1; i < args.size(); ++i) {
    if (!IsDosPath(args[i])) return "the name " + args[i] + " is no DOS name (8.3, no trailing dot)";
  }
  if (Tail(args).size() > kMostTailBytes) return "a command tail longer than DOS's 126 bytes";
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir.path(), ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    const std::string name = it->path().filename().string();
    struct stat st {};
    // lstat looks at the entry itself; stat would follow a link and report its target, and the
    // check for links below would not see it.
    if (::lstat(it->path().c_str(), &st) != 0) return "an unreadable name " + name;
    if (S_ISLNK(st.st_mode)) return "a link, " + name;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return "a special file, " + name;
    // Folders are left out of this check, as their link count is commonly above 1 without a second
    // name.
    if (S_ISREG(st.st_mode) && st.st_nlink > 1) return "a file of several names, " + name;
    // Refused when no write bit is set for owner, group or others: 0444 is refused, 0644 is not.
    if (S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0) return "a read-only file, " + name;
    if (!IsDosName(name)) return "the file name " + name + " is no DOS name";
  }
  return "";
}

// Found by this comparison: edition C's light grey on black is attribute 07
// on DOS whatever stood at the cursor, as its console is to show it; on a
// terminal its colours (SGR 37;40) leave the blinking that the start put in
// force, so the Linux build's text shows as 87 from the blinking start. Each
// case of edition C that runs holds it, shown and not failed; a run that
// writes no text there shows the same screens.
constexpr size_t kBlinkingStart = 1;


// Works on its own copy of the list and adds one entry for each edition C case that is not
// excluded. An entry for an excluded case would fail the check of the open differences in
// CompareWithDos.
std::vector<OpenDifference> WithEditionCBlink(const std::vector<SharedCase>& cases,
                                              const std::map<std::string, std::string>& reasons,
                                              std::vector<OpenDifference> open) {
  for (const SharedCase& c : cases) {
    if (c.edition != Edition::kC || reasons.count(c.name)) continue;
    // The cell test ignores the position and accepts just the pair 87 on Linux and 07 on DOS,
    // which differ in the blink bit 80h. The last value sets may_agree, so a case whose screens
    // agree does not fail as a stale entry.
    open.push_back({c.name, kBlinkingStart,
                    "edition C's text in 07 on DOS, whatever stood at the cursor; on a terminal its light grey on "
                    "black keeps the blinking in force from the start, 87",
                    [](int, int, uint8_t linux, uint8_t dos) { return linux == 0x87 && dos == 0x07; }, true});
  }
  return open;
}

void CompareWithDos(const std::string& table, const std::vector<SharedCase>& cases,
                    const std::vector<ExcludedCase>& excluded, const std::vector<OpenDifference>& given_open) {
  std::map<std::string, std::string> reasons;
  for (const ExcludedCase& e : excluded) reasons[e.name] = e.reason;
  const std::vector<OpenDifference> open = WithEditionCBlink(cases, reasons, given_open);
  std::set<std::string> names;
  for (const SharedCase& c : cases) {
    // Names are the keys that tie exclusions and open differences to cases, so two cases of one
    // name could not be told apart.
    EXPECT_TRUE(names.insert(c.name).second) << table << ": two cases named " << c.name;
  }
  for (const ExcludedCase& e : excluded) {
    EXPECT_TRUE(names.count(e.name)) << table << ": the exclusion of " << e.name << " names no case";
  }
  for (const OpenDifference& o : open) {
    EXPECT_TRUE(names.count(o.name) && !reasons.count(o.name) && o.start < kDosStarts.size())
        << table << ": the open difference of " << o.name << " names no case that runs, or no start";
  }
  // Parallel to `open`: set once an entry has explained at least one cell.
  std::vector<bool> open_seen(open.size(), false);
  int dosbox_scrolls = 0;

  std::set<std::string> missing;
  std::vector<PreparedCase> prepared;
  std::vector<DosCase> dos_cases;
  int not_holding = 0;
  for (const SharedCase& c : cases) {
    if (reasons.count(c.name)) continue;
    const std::string program = std::string(HALDUP_DOS_BUILD_DIR) + "/" + DosProgram(c.edition);
    if (!FileExists(program)) {
      // A program not yet built is no failure: its cases stay out of the batch, and the test is
      // marked as skipped at the end.
      missing.insert(DosProgram(c.edition));
      continue;
    }
    PreparedCase p;
    p.shared = &c;
    TempDir linux_dir;
    if (c.setup) c.setup(linux_dir);
    // Asked before the Linux run, so that files which the program makes cannot count against the
    // set-up.
    const std::string why = WhyDosCannotHold(linux_dir, c.args);
    if (!why.empty()) {
      ADD_FAILURE() << table << ": " << c.name << ": DOS cannot hold its set-up (" << why
                    << "): exclude it with its reason";
      // Counted so that the summary does not report these cases as lacking a program.
      ++not_holding;
      continue;
    }
    TerminalOptions options;
    options.cwd = linux_dir.path();
    options.stdout_apart = !c.stdout_on_screen;
    p.linux_run = RunInTerminal(BinaryPath(c.edition.program), c.args, options);
    // Read now, as linux_dir lasts just for this turn of the loop.
    p.linux_files = FilesOf(linux_dir.path());
    p.first_dos_case = dos_cases.size();
    for (const DosScreenStart& start : kDosStarts) {
      auto folder = std::make_unique<TempDir>();
      // The set-up is made afresh for each start, because a run may change its folder and the next
      // start must not see that.
      if (c.setup) c.setup(*folder);
      dos_cases.push_back({DosProgram(c.edition), Tail(c.args), folder->path(), !c.stdout_on_screen, start});
      p.dos_folders.push_back(std::move(folder));
    }
    prepared.push_back(std::move(p));
  }

  std::vector<DosOutcome> outcomes = RunInDosBox(HALDUP_DOS_BUILD_DIR, dos_cases);
  // Outcomes carry no case name here, so a batch of another length cannot be matched and is not
  // compared.
  if (outcomes.size() == dos_cases.size()) {
    for (const PreparedCase& p : prepared) {
      const SharedCase& c = *p.shared;
      // Each difference once, with the starts it came from.
      struct Difference {
        std::string what, starts;
        size_t count;
      };
      std::vector<Difference> differences;
      // Merges equal texts from several starts into one entry. A start adds a given text at most
      // once, so a count equal to the number of starts means that each of them showed it.
      auto note = [&](const std::string& what, const DosScreenStart& start) {
        for (Difference& d : differences) {
          if (d.what == what) {
            d.starts += "; " + DescribeStart(start);
            ++d.count;
            return;
          }
        }
        differences.push_back({what, DescribeStart(start), 1});
      };
      for (size_t s = 0; s < kDosStarts.size(); ++s) {
        const DosScreenStart& start = kDosStarts[s];
        const DosOutcome& dos = outcomes[p.first_dos_case + s];
        // A run that broke off has no result worth comparing, so its other checks are skipped for
        // this start.
        if (!dos.ended_normally()) {
          note("the DOS run did not end normally: ran " + std::to_string(dos.ran) + ", kind " +
                   std::to_string(dos.kind) + ", status " + std::to_string(dos.status) + "; " + dos.note,
               start);
          continue;
        }
        if (dos.status != p.linux_run.exit_status) {
          note("the exit status: Linux " + std::to_string(p.linux_run.exit_status) + ", DOS " +
                   std::to_string(dos.status),
               start);
        }
        if (!c.stdout_on_screen && dos.out.value_or("") != p.linux_run.out) {
          note("standard output: " + TextDifference(p.linux_run.out, dos.out.value_or("")), start);
        }
        const std::map<std::string, std::string> dos_files = FilesOf(p.dos_folders[s]->path());
        if (dos_files != p.linux_files)
          note("the files afterwards:\n" + FilesDifference(p.linux_files, dos_files), start);
        if (!dos.screen) {
          note("the DOS run left no screen dump", start);
          continue;
        }
        TerminalRun rendered;
        // The start's own sequence goes first, so that the terminal's cursor and colours stand as
        // the DOS screen's did before the program wrote.
        RenderScreen(TerminalStart(start) + p.linux_run.raw, 25, 80, rendered);
        // The cells that an open difference explains are shown, not failed;
        // so are those of DOSBox's scrolling, which a DOS machine does not
        // show.
        const OpenDifference* known = nullptr;
        size_t known_index = 0;
        // The search does not stop at a match: with two entries for one case and start the later
        // wins, and WithEditionCBlink puts its entries last.
        for (size_t i = 0; i < open.size(); ++i) {
          if (open[i].name == c.name && open[i].start == s) known = &open[i], known_index = i;
        }
        bool by_known = false, by_dosbox = false;
        // Row 24 is the last of the 25, so output there may scroll. A start in 07 is left out
        // because the blanked row would then look the same on both sides.
        const bool scrolls_through_dos = c.stdout_on_screen && start.row == 24 && start.attribute != 0x07;
        const std::string screen = ScreenDifference(
            rendered, *dos.screen, start.monochrome, [&](int row, int column, uint8_t linux, uint8_t dos_attribute) {
              // The assignment is meant: it notes that the entry was used and returns true, which
              // excuses the cell. Other cells still reach the difference text, so an open
              // difference does not hide a new one.
              if (known && known->cells(row, column, linux, dos_attribute)) return by_known = true;
              if (scrolls_through_dos && dos_attribute == 0x07 && linux == start.attribute) return by_dosbox = true;
              return false;
            });
        if (by_known) {
          open_seen[known_index] = true;
          std::cout << "[ DIFFERS  ] " << table << ": " << c.name << ", from " << DescribeStart(start) << ": "
                    << known->finding << "\n";
        }
        if (by_dosbox) ++dosbox_scrolls;
        if (!screen.empty()) note("the screen: " + screen, start);
      }
      for (const Difference& d : differences) {
        ADD_FAILURE() << table << ": " << c.name << " (" << c.edition.program << Tail(c.args) << "), from "
                      << (d.count == kDosStarts.size() ? "every start" : d.starts) << ":\n"
                      << d.what;
      }
    }
  }

  std::set<std::string> ran;
  for (const PreparedCase& p : prepared) ran.insert(p.shared->name);
  // Without a comparison no entry would have been seen, and each would wrongly be reported as out
  // of date.
  if (outcomes.size() == dos_cases.size()) {
    for (size_t i = 0; i < open.size(); ++i) {
      if (!ran.count(open[i].name) || open[i].may_agree) continue;
      EXPECT_TRUE(open_seen[i]) << table << ": " << open[i].name << ", from "
                                << DescribeStart(kDosStarts[open[i].start])
                                << ": the screens agree there now; remove the open difference (" << open[i].finding
                                << ")";
    }
  }
  std::cout << "[ DOS      ] " << table << ": " << prepared.size() << " shared cases (" << dos_cases.size()
            << " runs in DOSBox), " << excluded.size() << " excluded";
  if (!missing.empty()) {
    // What remains are the cases whose program is absent: of 20 cases with 3 excluded, 12 prepared
    // and 1 that DOS cannot hold, 4 were not run.
    std::cout << ", " << cases.size() - excluded.size() - prepared.size() - not_holding << " not run: no";
    for (const std::string& m : missing) std::cout << " " << m;
  }
  std::cout << "\n";
  if (dosbox_scrolls > 0) {
    std::cout
        << "[ DOS      ]   " << dosbox_scrolls << " runs whose standard output on the screen scrolled the last "
        << "row through DOS: DOSBox's video BIOS blanks the row scrolled in with 07, where a PC's BIOS takes "
        << "the attribute at the cursor, as a terminal takes the colours in force; those cells are 07 on DOSBox\n";
  }
  std::map<std::string, int> by_reason;
  for (const ExcludedCase& e : excluded) ++by_reason[e.reason];
  for (const auto& [reason, count] : by_reason) {
    std::cout << "[ DOS      ]   " << count << " excluded: " << reason << "\n";
    for (const ExcludedCase& e : excluded) {
      if (e.reason == reason) std::cout << "[ DOS      ]     " << e.name << "\n";
    }
  }
  ::testing::Test::RecordProperty("shared_cases", static_cast<int>(prepared.size()));
  ::testing::Test::RecordProperty("excluded_cases", static_cast<int>(excluded.size()));
  // This comes last because GTEST_SKIP returns from the function; failures noted above still make
  // the test fail.
  if (!missing.empty()) {
    std::string programs;
    for (const std::string& m : missing) programs += " " + m;
    GTEST_SKIP() << "not in the DOS build yet:" << programs;
  }
}

}  // namespace haldup::testing
