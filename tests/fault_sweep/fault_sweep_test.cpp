// The fault sweep driver: every file call of a few representative runs of each
// edition fails in turn, with every fault that can strike it, and each faulted
// run must end as that edition's rules say.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/fault_sweep/sweep.h"
#include "tests/support/bmp.h"
#include "tests/support/fake_console.h"
#include "tests/support/memory_files.h"

namespace haldup::testing::sweep {
namespace {

// The representative runs of every edition: a one-pass halving, a three-pass
// doubling, a halving whose second pass ends with the size message (24 x 4
// halves to 12 x 2, which no edition halves again: odd height after, or a width
// that is not a multiple of 8), and a doubling whose target outgrows the file
// layer's write buffer (1024 x 320 bytes of rows, more than the 272 KiB it
// holds), so that buffered rows reach the disk in the middle of the pass as well
// as at its end.
std::vector<SweepRun> RunsOf(Edition edition) {
  return {
      {edition, "one-pass halving", {"/1", kSource, kTarget}, 16, 4},
      {edition, "three-pass doubling", {"*3", kSource, kTarget}, 4, 2},
      {edition, "message in pass 2", {"/2", kSource, kTarget}, 24, 4},
      {edition, "doubling past the write buffer", {"*1", kSource, kTarget}, 512, 160},
  };
}

const std::string& SourceOf(const SweepRun& run) {
  static std::map<std::pair<int32_t, int32_t>, std::string> images;
  auto key = std::make_pair(run.width, run.height);
  auto it = images.find(key);
  if (it == images.end()) it = images.emplace(key, MakeBmp(run.width, run.height)).first;
  return it->second;
}

// Runs the edition on fresh memory files holding the source, with at most one
// fault planned; `reserving` false: on a disk that cannot reserve space.
Outcome Execute(const EditionRules& rules, const SweepRun& run, const FaultPlan* plan, bool snapshots,
                bool reserving = true) {
  MemoryFiles disk;
  disk.can_reserve = reserving;
  disk.Put(kSource, SourceOf(run));
  FaultFiles faulty(disk);
  if (plan) faulty.Add(*plan);
  TraceFiles traced(faulty, disk, snapshots);
  FakeConsole console;
  dos::Platform platform{traced, console};
  Outcome outcome;
  outcome.status = rules.run(platform, run.args);
  outcome.out = console.out;
  outcome.terminal = console.terminal;
  outcome.files = disk.Snapshot();
  outcome.open_descriptors = disk.open_descriptors();
  outcome.fired = faulty.fired();
  outcome.calls = traced.calls();
  return outcome;
}

std::vector<SweepCase> Generate(const EditionRules& rules, const SweepRun& run, const Outcome& clean) {
  std::vector<SweepCase> cases;
  for (size_t i = 0; i < clean.calls.size(); ++i) {
    const TracedCall& call = clean.calls[i];
    for (Fault fault : FaultsFor(call.op)) {
      cases.push_back(SweepCase{i, call.op, call.nth, fault, rules.expect(run, clean, i, fault)});
    }
  }
  return cases;
}

std::string Describe(const EditionRules& rules, const SweepRun& run, const SweepCase& c) {
  return std::string("edition ") + rules.edition.letter + ", " + run.name + ": " + OpName(c.op) + "#" +
         std::to_string(c.nth) + "=" + FaultName(c.fault);
}

// Runs one case and checks what the common rules and the edition's rules ask.
void RunCase(const EditionRules& rules, const SweepRun& run, const Outcome& clean, const SweepCase& c) {
  FaultPlan plan{c.op, c.nth, c.fault};
  const Outcome got = Execute(rules, run, &plan, false);
  ASSERT_EQ(got.fired, 1) << "the fault did not fire";
  // The run is the clean one up to the failing call, so that call is the same.
  size_t first = 0;
  while (first < got.calls.size() && !got.calls[first].faulted) ++first;
  ASSERT_EQ(first, c.call);
  if (c.expected.end == End::kKnownFault) return;
  ASSERT_TRUE(got.files.count(kSource)) << "the user's source is gone";
  EXPECT_EQ(got.files.at(kSource), SourceOf(run)) << "the user's source changed";
  EXPECT_EQ(got.open_descriptors, 0) << "a file was left open";
  // What the run's turn owes whatever its end: an interrupted wait goes on, and
  // the turn is let go at the run's end.
  if (c.op == Op::kLockRun && c.fault == Fault::kInterrupted) ExpectTurnTakenAgain(c, got);
  if (c.op == Op::kUnlock) ExpectTurnHeldToTheEnd(got);
  rules.check(run, clean, c, got);
}

struct SweepCount {
  int faulted_runs = 0;
  // Of them, on the reserved path: a reservation, a write-out of reserved
  // bytes (by a later flush or write, or by a close), the giving back of space.
  int reservations = 0;
  int deferred_write_outs = 0;
  int give_backs = 0;
  int known_faults = 0;
};

// Sweeps one edition.
SweepCount Sweep(const EditionRules& rules) {
  SweepCount count;
  for (const SweepRun& run : RunsOf(rules.edition)) {
    SCOPED_TRACE(std::string("edition ") + rules.edition.letter + ", " + run.name);
    Outcome clean = Execute(rules, run, nullptr, true);
    EXPECT_EQ(clean.open_descriptors, 0);
    EXPECT_EQ(clean.files.at(kSource), SourceOf(run));
    // Reserving disk space changes nothing a user sees.
    const Outcome through = Execute(rules, run, nullptr, true, false);
    EXPECT_EQ(through.status, clean.status);
    EXPECT_EQ(through.out, clean.out);
    EXPECT_EQ(through.terminal, clean.terminal);
    EXPECT_EQ(Summary(through.files), Summary(clean.files));
    clean.committed = CommittedView(clean, through);
    if (std::getenv("HALDUP_SWEEP_TRACE")) {
      for (const TracedCall& call : clean.calls) {
        std::printf("  %s#%d %s%s%s\n", OpName(call.op), call.nth, call.name.c_str(), call.to.empty() ? "" : " -> ",
                    call.to.c_str());
      }
    }

    for (const SweepCase& c : Generate(rules, run, clean)) {
      SCOPED_TRACE(Describe(rules, run, c));
      RunCase(rules, run, clean, c);
      ++count.faulted_runs;
      count.reservations += clean.calls[c.call].op == Op::kReserve;
      count.deferred_write_outs += IsDeferred(clean, c.call);
      count.give_backs += GivesBackSpace(clean, c.call);
      count.known_faults += c.expected.end == End::kKnownFault;
    }

    // One call past the last of each kind: no fault fires and the run is clean.
    for (size_t op = 0; op < static_cast<size_t>(Op::kCount); ++op) {
      int calls = 0;
      for (const TracedCall& call : clean.calls) calls += call.op == static_cast<Op>(op);
      FaultPlan plan{static_cast<Op>(op), calls + 1, Fault::kGeneralFailure};
      const Outcome got = Execute(rules, run, &plan, false);
      EXPECT_EQ(got.fired, 0);
      EXPECT_EQ(got.status, clean.status);
      EXPECT_EQ(got.out, clean.out);
      EXPECT_EQ(got.terminal, clean.terminal);
      EXPECT_EQ(Summary(got.files), Summary(clean.files));
    }
  }
  return count;
}

void Report(Edition edition, const SweepCount& count) {
  std::printf(
      "edition %c: %d faulted runs (on the reserved path: %d reservations, %d write-outs of reserved bytes, %d "
      "give-backs; %d a known fault)\n",
      edition.letter, count.faulted_runs, count.reservations, count.deferred_write_outs, count.give_backs,
      count.known_faults);
  ::testing::Test::RecordProperty("faulted_runs", count.faulted_runs);
  ::testing::Test::RecordProperty("reserved_path",
                                  count.reservations + count.deferred_write_outs + count.give_backs);
  ::testing::Test::RecordProperty("known_faults", count.known_faults);
}

TEST(FaultSweep, EditionA) {
  Report(Edition::kA, Sweep(RulesA()));
}

TEST(FaultSweep, EditionB) {
  Report(Edition::kB, Sweep(RulesB()));
}

TEST(FaultSweep, EditionC) {
  Report(Edition::kC, Sweep(RulesC()));
}

}  // namespace
}  // namespace haldup::testing::sweep
