// The fault sweep on DOS: the DOS build's editions in DOSBox, every file call
// of a few representative runs failing in turn with every fault that DOS can
// give it, each faulted run held to the same rules as the Linux sweep
// (tests/fault_sweep/rules_*.cpp, with its sweep.h).
//
// The clean run of each sweep run goes through CASERUN with its log on
// (tests/dosbox/programs/caserun.cpp): every INT 21h file call of the program
// with its registers, its names, its result and the bytes it wrote. The log
// is taken apart into the seam's calls as the DOS host makes them
// (dos_call_log.h), and those calls are made again on memory files, traced,
// which gives the run's TracedCalls and every file as it stood before each
// call; the memory files must end as the DOS folder did. DOS sets no disk
// space aside, so what a call leaves is on the disk at once: the files
// committed before a call are the files as they stand before the next call
// that is not a write (CommittedView of the run with itself, as the Linux
// sweep makes it of its run on a disk without reservations).
//
// Each case fails the INT 21h call of its seam call that the fault strikes
// (the create of a Create, the seek to the end of a Size, ...: dos_call_log.h)
// by its number among the run's calls of that function, in the DOS form of
// the fault: the DOS error code that the rules give the edition for it
// (DosCodeOf) as the call's error, a device error (codes 19 and up) through
// the program's own INT 24h handler, a full disk as a write that stores half
// its count. The faulted run is logged too (without the bytes), so that the
// driver sees that the fault fired once, at the same call, and which file
// calls came after it.
//
// The screen: editions B and C write into the text screen's memory, so there
// is no stream of text to capture. The log samples the screen as each logged
// call starts and once after the program's end, and records each row whose
// text changed (up to its last non-blank cell, or to the cursor on the
// cursor's row); Outcome::terminal is these rows in order, each as "\r\n" and
// its text. Up to the failing call a faulted run makes the same calls with
// the same screen as the clean run, so its rows up to there are the clean
// run's, and what it shows after (edition C's report on its own row, the
// cursor after it) follows them: the prefix that the rules look for.
// Standard output (edition A's texts, edition B's report) is redirected to a
// file, as at the DOS prompt.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/dosbox_sweep/dos_call_log.h"
#include "tests/dosbox_tables/dosbox_session.h"
#include "tests/fault_sweep/sweep.h"
#include "tests/support/bmp.h"
#include "tests/support/fake_console.h"
#include "tests/support/memory_files.h"
#include "tests/support/process.h"

namespace haldup::testing::dos_sweep {
namespace {

using namespace sweep;

// The log's room: a clean run's, with its bytes written, and a faulted one's.
constexpr int kCleanLogKib = 96;
constexpr int kFaultedLogKib = 32;
// DOSBox sessions at once, for each edition (the three run side by side).
constexpr int kSessions = 2;

// The Linux sweep's runs, the last sized for the DOS host's file buffer (4
// KiB, and 4 KiB more held beyond it: host/sizes.h): a doubling of 64 x 40
// makes a target of 128 x 80, 11318 bytes, so that buffered rows reach the
// disk in the middle of the pass as well as at its end.
std::vector<SweepRun> RunsOf(Edition edition) {
  return {
      {edition, "one-pass halving", {"/1", kSource, kTarget}, 16, 4},
      {edition, "three-pass doubling", {"*3", kSource, kTarget}, 4, 2},
      {edition, "message in pass 2", {"/2", kSource, kTarget}, 24, 4},
      {edition, "doubling past the write buffer", {"*1", kSource, kTarget}, 64, 40},
  };
}

std::string SourceOf(const SweepRun& run) { return MakeBmp(run.width, run.height); }

std::string ProgramOf(Edition edition) { return std::string("HALDUP-") + edition.letter + ".EXE"; }

std::string TailOf(const SweepRun& run) {
  std::string tail;
  for (const std::string& arg : run.args) tail += " " + arg;
  return tail;
}

// Why DOS cannot give a fault at a call (nullptr: it can).
const char* LeftOutBecause(Op op, Fault fault) {
  if (fault == Fault::kShortRead) {
    return "a DOS disk file reads short only at its end: a read that stops short is the end of the file";
  }
  if ((op == Op::kSeek || op == Op::kSize) && fault == Fault::kGeneralFailure) {
    return "INT 21h 42h moves a handle's position in DOS's own tables and reaches no disk: it fails for a bad "
           "handle alone";
  }
  if (op == Op::kStat && fault == Fault::kMissingPath) {
    return "the host asks a name that 43h does not find again by an open (some DOSes answer a missing folder there "
           "as a missing file): a missing folder fails both calls, and 43h failing alone is a missing file";
  }
  return nullptr;
}

// The fault in the form CASERUN's hook makes it, at the call of the log that
// it strikes.
DosHookFault DosFormOf(const Outcome& clean, const CallLog& log, const SeamCall& seam, size_t call, Fault fault) {
  const DosCall& at = log.calls[seam.principal];
  DosHookFault f;
  f.function = at.function;
  f.nth = at.ordinal;
  const int code = DosCodeOf(clean, call, fault);
  if (fault == Fault::kFullDisk) {
    f.kind = DosHookFault::Kind::kShortWrite;
  } else if (code >= dos_code::kWriteProtect) {
    f.kind = DosHookFault::Kind::kDevice;
    f.code = code - dos_code::kWriteProtect;
  } else {
    f.kind = DosHookFault::Kind::kError;
    f.code = code;
  }
  return f;
}

std::map<std::string, std::string> FilesIn(const std::string& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[std::filesystem::relative(entry.path(), folder).generic_string()] = ReadFile(entry.path().string());
    }
  }
  return files;
}

// Whether the edition opens its files by OpenOrCreate (else by Open), as the
// same run in-process on memory files tells: on DOS the two are the same INT
// 21h call when the file is there.
bool OpensByOpenOrCreate(const EditionRules& rules, const SweepRun& run) {
  MemoryFiles disk;
  disk.Put(kSource, SourceOf(run));
  FaultFiles faulty(disk);
  TraceFiles traced(faulty, disk, false);
  FakeConsole console;
  dos::Platform platform{traced, console};
  rules.run(platform, run.args);
  bool open = false, open_or_create = false;
  for (const TracedCall& call : traced.calls()) {
    open = open || call.op == Op::kOpen;
    open_or_create = open_or_create || call.op == Op::kOpenOrCreate;
  }
  EXPECT_FALSE(open && open_or_create) << "a run that opens by both Open and OpenOrCreate: DOS cannot tell them apart";
  return open_or_create;
}

// One run in DOSBox, as the rules see it, with its log.
struct DosRun {
  Outcome outcome;
  CallLog log;
  std::vector<SeamCall> seam;
};

// What a run left, from its outcome in DOSBox and its folder; false (the
// test failed) when the run or its log cannot be read as a sweep run.
bool Read(const SweepRun& run, bool opens_create, const DosOutcome& dos, const std::string& folder, bool clean,
          DosRun* got) {
  if (!dos.ended_normally()) {
    ADD_FAILURE() << "the run did not end normally: " << dos.note << " (kind " << dos.kind << ")";
    return false;
  }
  if (!dos.log) {
    ADD_FAILURE() << "the run left no log";
    return false;
  }
  std::string error;
  got->log = ReadCallLog(*dos.log, &error);
  if (error.empty()) got->seam = SeamCallsOf(got->log, opens_create, &error);
  if (!error.empty()) {
    ADD_FAILURE() << "the log: " << error;
    return false;
  }
  Outcome& o = got->outcome;
  o.status = dos.status;
  o.out = dos.out.value_or("");
  for (const std::string& row : got->log.rows) o.terminal += "\r\n" + row;
  o.files = FilesIn(folder);
  o.open_descriptors = got->log.open_handles;
  for (const DosCall& c : got->log.calls) o.fired += c.faulted;
  if (!clean) {
    o.calls = TracedCallsOf(got->seam);
    return true;
  }
  std::map<std::string, std::string> replayed;
  o.calls = Replay(got->seam, kSource, SourceOf(run), &replayed, &error);
  if (!error.empty()) {
    ADD_FAILURE() << "the seam calls made again on memory files: " << error;
    return false;
  }
  if (Summary(replayed) != Summary(o.files)) {
    ADD_FAILURE() << "the seam calls made again on memory files leave " << Summary(replayed) << "; DOS left "
                  << Summary(o.files);
    return false;
  }
  o.committed = CommittedView(o, o);
  return true;
}

struct Prepared {
  DosCase dos;
  DosCaseHook hook;
  std::string folder;
};

Prepared Prepare(const TempDir& work, const std::string& label, const SweepRun& run, bool clean) {
  Prepared p;
  p.folder = work / label;
  std::filesystem::create_directory(p.folder);
  WriteFile(p.folder + "/" + kSource, SourceOf(run));
  p.dos.program = ProgramOf(run.edition);
  p.dos.tail = TailOf(run);
  p.dos.folder = p.folder;
  p.hook.log_kib = clean ? kCleanLogKib : kFaultedLogKib;
  p.hook.log_bytes = clean;
  return p;
}

std::string Describe(const SweepRun& run, const SweepCase& c, const DosHookFault& f) {
  char at[64];
  std::snprintf(at, sizeof at, " (INT 21h %02Xh #%d)", f.function, f.nth);
  return std::string("edition ") + run.edition.letter + " on DOS, " + run.name + ": " + OpName(c.op) + "#" +
         std::to_string(c.nth) + "=" + FaultName(c.fault) + at;
}

// The functions whose calls strike the seam's calls.
constexpr uint8_t kStruck[] = {0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x56};

struct Planned {
  size_t run;
  std::optional<SweepCase> c;  // none: a call past the last of `fault.function`
  DosHookFault fault;
  size_t index;  // among the cases run in DOSBox
};

void Sweep(const EditionRules& rules) {
  const std::vector<SweepRun> runs = RunsOf(rules.edition);
  TempDir work;

  // The clean runs, in one session.
  std::vector<Prepared> clean_cases;
  for (size_t r = 0; r < runs.size(); ++r) clean_cases.push_back(Prepare(work, "clean" + std::to_string(r), runs[r], true));
  std::vector<DosCase> batch;
  std::vector<DosCaseHook> hooks;
  for (const Prepared& p : clean_cases) {
    batch.push_back(p.dos);
    hooks.push_back(p.hook);
  }
  const std::vector<DosOutcome> clean_outcomes = RunInDosBox(HALDUP_DOS_BUILD_DIR, batch, hooks, 1);
  ASSERT_EQ(clean_outcomes.size(), runs.size());
  std::vector<DosRun> cleans(runs.size());
  std::vector<bool> opens_create;
  for (const SweepRun& run : runs) opens_create.push_back(OpensByOpenOrCreate(rules, run));
  for (size_t r = 0; r < runs.size(); ++r) {
    SCOPED_TRACE(std::string("edition ") + rules.edition.letter + " on DOS, clean " + runs[r].name);
    ASSERT_TRUE(Read(runs[r], opens_create[r], clean_outcomes[r], clean_cases[r].folder, true, &cleans[r]));
    const Outcome& clean = cleans[r].outcome;
    EXPECT_EQ(clean.fired, 0);
    EXPECT_EQ(clean.open_descriptors, 0);
    EXPECT_EQ(clean.files.at(kSource), SourceOf(runs[r]));
    if (std::getenv("HALDUP_SWEEP_TRACE")) {
      for (const TracedCall& call : clean.calls) {
        std::printf("  %s#%d %s%s%s\n", OpName(call.op), call.nth, call.name.c_str(), call.to.empty() ? "" : " -> ",
                    call.to.c_str());
      }
      std::printf("  terminal: %s\n", clean.terminal.c_str());
    }
  }

  // Every case, and the runs past the last call of each function.
  std::vector<Planned> plan;
  std::vector<Prepared> prepared;
  std::map<std::string, int> left_out;
  for (size_t r = 0; r < runs.size(); ++r) {
    const Outcome& clean = cleans[r].outcome;
    for (size_t i = 0; i < clean.calls.size(); ++i) {
      const TracedCall& call = clean.calls[i];
      for (Fault fault : FaultsFor(call.op)) {
        if (const char* why = LeftOutBecause(call.op, fault)) {
          ++left_out[std::string(OpName(call.op)) + " " + FaultName(fault) + ": " + why];
          continue;
        }
        SweepCase c{i, call.op, call.nth, fault, rules.expect(runs[r], clean, i, fault)};
        const DosHookFault f = DosFormOf(clean, cleans[r].log, cleans[r].seam[i], i, fault);
        plan.push_back({r, c, f, prepared.size()});
        prepared.push_back(Prepare(work, "case" + std::to_string(prepared.size()), runs[r], false));
        prepared.back().hook.fault = f;
      }
    }
    for (uint8_t function : kStruck) {
      int calls = 0;
      for (const DosCall& c : cleans[r].log.calls) calls += c.function == function;
      if (calls == 0) continue;
      DosHookFault f{function, calls + 1, DosHookFault::Kind::kDevice, 12};
      plan.push_back({r, std::nullopt, f, prepared.size()});
      prepared.push_back(Prepare(work, "case" + std::to_string(prepared.size()), runs[r], false));
      prepared.back().hook.fault = f;
    }
  }
  batch.clear();
  hooks.clear();
  for (const Prepared& p : prepared) {
    batch.push_back(p.dos);
    hooks.push_back(p.hook);
  }
  const std::vector<DosOutcome> outcomes = RunInDosBox(HALDUP_DOS_BUILD_DIR, batch, hooks, kSessions);
  ASSERT_EQ(outcomes.size(), plan.size());

  int faulted_runs = 0;
  for (const Planned& p : plan) {
    const SweepRun& run = runs[p.run];
    const DosRun& clean = cleans[p.run];
    const Prepared& prep = prepared[p.index];
    if (!p.c) {
      SCOPED_TRACE(std::string("edition ") + run.edition.letter + " on DOS, " + run.name + ": past the last call of " +
                   std::to_string(p.fault.function));
      DosRun got;
      if (!Read(run, opens_create[p.run], outcomes[p.index], prep.folder, false, &got)) continue;
      EXPECT_EQ(got.outcome.fired, 0);
      EXPECT_EQ(got.outcome.status, clean.outcome.status);
      EXPECT_EQ(got.outcome.out, clean.outcome.out);
      EXPECT_EQ(got.outcome.terminal, clean.outcome.terminal);
      EXPECT_EQ(Summary(got.outcome.files), Summary(clean.outcome.files));
      continue;
    }
    const SweepCase& c = *p.c;
    SCOPED_TRACE(Describe(run, c, p.fault));
    ++faulted_runs;
    DosRun got;
    if (!Read(run, opens_create[p.run], outcomes[p.index], prep.folder, false, &got)) continue;
    // The fault fired once, at the planned call, which is the same seam call.
    ASSERT_EQ(got.outcome.fired, 1) << "the fault did not fire once";
    size_t struck = 0;
    while (struck < got.log.calls.size() && !got.log.calls[struck].faulted) ++struck;
    EXPECT_EQ(got.log.calls[struck].function, p.fault.function);
    EXPECT_EQ(got.log.calls[struck].ordinal, p.fault.nth);
    size_t first = 0;
    while (first < got.outcome.calls.size() && !got.outcome.calls[first].faulted) ++first;
    ASSERT_EQ(first, c.call) << "the fault struck another seam call";
    ASSERT_TRUE(got.outcome.files.count(kSource)) << "the user's source is gone";
    EXPECT_EQ(got.outcome.files.at(kSource), SourceOf(run)) << "the user's source changed";
    EXPECT_EQ(got.outcome.open_descriptors, 0) << "a file was left open";
    rules.check(run, clean.outcome, c, got.outcome);
  }

  std::printf("edition %c on DOS: %d faulted runs\n", rules.edition.letter, faulted_runs);
  for (const auto& [why, count] : left_out) std::printf("  left out, %d: %s\n", count, why.c_str());
  ::testing::Test::RecordProperty("faulted_runs", faulted_runs);
}

// A log's block too small for its run: the run goes on as ever, and the log
// says so and is refused, rather than standing for a shorter run.
TEST(DosCallLog, ABlockTooSmallForTheRunIsRefused) {
  TempDir work;
  const SweepRun run{Edition::kB, "doubling", {"*1", kSource, kTarget}, 64, 40};
  Prepared p = Prepare(work, "small", run, true);
  p.hook.log_kib = 4;
  const std::vector<DosOutcome> outcomes = RunInDosBox(HALDUP_DOS_BUILD_DIR, {p.dos}, {p.hook}, 1);
  ASSERT_EQ(outcomes.size(), 1u);
  ASSERT_TRUE(outcomes[0].ended_normally()) << outcomes[0].note;
  EXPECT_EQ(outcomes[0].status, 0);
  EXPECT_EQ(FilesIn(p.folder).at(kTarget).size(), 1078u + 128 * 80);
  ASSERT_TRUE(outcomes[0].log);
  std::string error;
  ReadCallLog(*outcomes[0].log, &error);
  EXPECT_NE(error.find("too small"), std::string::npos) << error;
}

TEST(DosFaultSweep, EditionA) { Sweep(RulesA()); }

TEST(DosFaultSweep, EditionB) { Sweep(RulesB()); }

TEST(DosFaultSweep, EditionC) { Sweep(RulesC()); }

}  // namespace
}  // namespace haldup::testing::dos_sweep
