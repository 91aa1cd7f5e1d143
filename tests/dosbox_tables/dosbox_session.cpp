/*
 * Hands a batch of cases to the Python runner and turns what it leaves behind into outcomes.
 * CasesJson writes the whole batch as one JSON array, pairing cases and hooks by position; a
 * single process runs it; RawOutcome then reads each case's files by its number. The order of the
 * array is thus the only link between a case and its outcome. Everything passes through a
 * temporary folder made for the call.
 */
#include "tests/dosbox_tables/dosbox_session.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string_view>

#include "tests/support/process.h"

namespace haldup::testing {
namespace {

std::string Quoted(std::string_view bytes) {
  std::string q = "\"";
  for (unsigned char c : bytes) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      // A byte as the code point of the same number: the runner takes the
      // tail as Latin-1.
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", c);
      q += code;
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + "\"";
}

std::string CasesJson(const std::vector<DosCase>& cases, const std::vector<DosCaseHook>& hooks) {
  std::string json = "[";
  for (size_t i = 0; i < cases.size(); ++i) {
    const DosCase& c = cases[i];
    if (i > 0) json += ",\n";
    json += "{\"program\": " + Quoted(c.program) + ", \"tail\": " + Quoted(c.tail) +
            ", \"folder\": " + Quoted(c.folder) + ", \"stdout\": " + (c.capture_stdout ? "true" : "false") +
            ", \"screen\": {\"attribute\": " + std::to_string(c.screen.attribute) +
            ", \"row\": " + std::to_string(c.screen.row) +
            ", \"column\": 0}, \"machine\": " + (c.screen.monochrome ? "\"hercules\"" : "\"svga_s3\"");
    // A case beyond the end of `hooks` gets a default hook, with no fault and no log, which is how
    // the shorter overload can pass an empty list.
    const DosCaseHook hook = i < hooks.size() ? hooks[i] : DosCaseHook();
    if (hook.fault) {
      const DosHookFault& f = *hook.fault;
      // The kind picks the key, and these two numbers lead its array: function 64, second call,
      // code 5 as kError gives "fail": [64, 2, 5]. A short write carries no code.
      const std::string at = std::to_string(f.function) + ", " + std::to_string(f.nth);
      switch (f.kind) {
        case DosHookFault::Kind::kError:
          json += ", \"fail\": [" + at + ", " + std::to_string(f.code) + "]";
          break;
        case DosHookFault::Kind::kDevice:
          json += ", \"device_error\": [" + at + ", " + std::to_string(f.code) + "]";
          break;
        case DosHookFault::Kind::kShortWrite:
          json += ", \"short_write\": [" + at + "]";
          break;
      }
    }
    // Without a log size both keys are left out, so `log_bytes` alone has no effect.
    if (hook.log_kib > 0) {
      json += ", \"log_kib\": " + std::to_string(hook.log_kib) + ", \"log_bytes\": " +
              (hook.log_bytes ? "true" : "false");
    }
    json += "}";
  }
  return json + "]\n";
}

// Outcome n as the runner writes it with --raw: n.end ("ended STATUS KIND",
// "not-run ERROR" or "lost WHY"), n.out and n.screen (as SCREEN.EXE dumps
// it: a line "mode M columns C rows R cursor ROW COLUMN", CR LF, the cells).
DosOutcome RawOutcome(const std::string& raw, size_t n) {
  DosOutcome outcome;
  const std::string stem = raw + "/" + std::to_string(n);
  const std::string end = ReadFile(stem + ".end");
  int status = -1, kind = -1;
  // Both numbers must parse for the case to count as run. Otherwise status and kind stay -1 and
  // the first line of the text becomes the note.
  if (std::sscanf(end.c_str(), "ended %d %d", &status, &kind) == 2) {
    outcome.ran = true;
    outcome.status = status;
    outcome.kind = kind;
  } else {
    outcome.note = end.substr(0, end.find('\n'));
  }
  // Whether the file exists, not its length, decides if the field is set, so a program that
  // printed nothing yields an empty string rather than no value.
  if (FileExists(stem + ".out")) outcome.out = ReadFile(stem + ".out");
  if (FileExists(stem + ".log")) outcome.log = ReadFile(stem + ".log");
  if (FileExists(stem + ".screen")) {
    const std::string dump = ReadFile(stem + ".screen");
    const size_t head_end = dump.find("\r\n");
    DosScreenDump screen;
    if (head_end != std::string::npos &&
        std::sscanf(dump.substr(0, head_end).c_str(), "mode %d columns %d rows %d cursor %d %d", &screen.mode,
                    &screen.columns, &screen.rows, &screen.cursor_row, &screen.cursor_column) == 5) {
      screen.cells = dump.substr(head_end + 2);
      // Character and Attribute index `cells` without a check, so a dump is kept only if it holds
      // exactly two bytes a cell, 4000 for 80 x 25. A bad header or a short dump leaves `screen`
      // unset.
      if (screen.cells.size() == 2 * static_cast<size_t>(screen.columns * screen.rows)) {
        outcome.screen = std::move(screen);
      }
    }
  }
  return outcome;
}

}  // namespace

std::vector<DosOutcome> RunInDosBox(const std::string& dos_build, const std::vector<DosCase>& cases) {
  return RunInDosBox(dos_build, cases, {}, 1);
}

std::vector<DosOutcome> RunInDosBox(const std::string& dos_build, const std::vector<DosCase>& cases,
                                    const std::vector<DosCaseHook>& hooks, int sessions) {
  // No cases means no process is started.
  if (cases.empty()) return {};
  // Must live until the outcomes are read below, since the runner's files lie in it.
  TempDir work;
  const std::string in = work / "cases.json";
  const std::string raw = work / "outcomes";
  if (!WriteFile(in, CasesJson(cases, hooks))) return {};
  // A session's start, and a share for each case, as the runner allows them
  // itself, for each of the two machines.
  const int timeout_ms = 2 * (60 + 20 * static_cast<int>(cases.size())) * 1000;
  // Ten cases are allowed 2 * (60 + 200) * 1000 = 520000 ms. A session count below 1 is raised to
  // 1.
  ProcessResult r = RunProcess(HALDUP_PYTHON3,
                               {HALDUP_DOSBOX_RUN, dos_build, in, work / "outcomes.json", "--raw", raw, "--sessions",
                                std::to_string(sessions < 1 ? 1 : sessions)},
                               work.path(), timeout_ms);
  // After a failed run no outcome files are read, so callers must check the vector's size before
  // indexing it by case.
  if (r.exit_status != 0) {
    ADD_FAILURE() << "the DOSBox runner ended with status " << r.exit_status << ":\n" << r.out << r.err;
    return {};
  }
  std::vector<DosOutcome> outcomes;
  // The runner numbers its files from 1, so file n belongs to cases[n - 1].
  for (size_t n = 1; n <= cases.size(); ++n) outcomes.push_back(RawOutcome(raw, n));
  return outcomes;
}

}  // namespace haldup::testing
