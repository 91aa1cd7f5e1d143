// Windows implementation of tests/support/process.h: child processes through
// CreateProcessW with their standard streams on pipes, and no console, so that
// the programs' screen falls back to standard error as it does on a POSIX host
// without a controlling terminal.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "tests/support/process.h"
#include "tests/support/windows_process.h"

namespace haldup::testing {
namespace {

std::wstring Wide(const std::string& text) {
  // MultiByteToWideChar rejects a length of 0, so empty text is answered here.
  if (text.empty()) return std::wstring();
  // The first call only measures. The length is passed explicitly, so n counts no terminator: the
  // two UTF-8 bytes of U+00E9 give n = 1.
  int n = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// One argument quoted by the rule the C run-time splits by.
std::string Quote(const std::string& arg) {
  // An empty argument needs quotes too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  // Backslashes are held back because their meaning depends on what follows: they are literal
  // unless a quote comes after them.
  size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Each held backslash is doubled and one more escapes the quote: for a\"b the count goes from
    // 1 to 3, giving a\\\"b.
    if (c == '"') backslashes = backslashes * 2 + 1;
    out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

// Reads until ReadFile fails, which for a pipe happens once its last write handle is closed and
// the data is used up.
void Drain(HANDLE from, std::string* into) {
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0) into->append(buffer, got);
}

}  // namespace

ProcessResult RunCommandLine(const std::string& program, const std::string& tail, const std::string& cwd,
                             int timeout_ms) {
  ProcessResult result;
  // Makes the handles created below inheritable. The read ends lose that again, so the child
  // receives just the write ends.
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE out_read, out_write, err_read, err_write;
  if (!::CreatePipe(&out_read, &out_write, &inherit, 0) || !::CreatePipe(&err_read, &err_write, &inherit, 0)) {
    ADD_FAILURE() << "cannot make pipes";
    return result;
  }
  ::SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(err_read, HANDLE_FLAG_INHERIT, 0);
  // Gives the child a standard input that is at its end from the first read.
  HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                             0, nullptr);

  STARTUPINFOW start{};
  start.cb = sizeof start;
  start.dwFlags = STARTF_USESTDHANDLES;
  start.hStdInput = nul;
  start.hStdOutput = out_write;
  start.hStdError = err_write;
  std::string narrow = Quote(program);
  narrow += tail;
  // CreateProcessW may modify the command line in place, so it needs a writable buffer of its own.
  std::wstring line = Wide(narrow);
  std::wstring dir = Wide(cwd);
  PROCESS_INFORMATION child{};
  // Naming the program separately keeps Windows from deducing it from the command line. The
  // parent's write ends are closed right afterwards: while one stayed open, Drain would never see
  // the end of the output.
  BOOL started = ::CreateProcessW(Wide(program).c_str(), line.data(), nullptr, nullptr, TRUE,
                                  DETACHED_PROCESS, nullptr, cwd.empty() ? nullptr : dir.c_str(), &start, &child);
  ::CloseHandle(out_write);
  ::CloseHandle(err_write);
  if (nul != INVALID_HANDLE_VALUE) ::CloseHandle(nul);
  if (!started) {
    ADD_FAILURE() << "cannot run " << program << ": error " << ::GetLastError();
    ::CloseHandle(out_read);
    ::CloseHandle(err_read);
    result.exit_status = 127;
    return result;
  }
  // Both pipes are read at once, before the wait: a child that filled an unread pipe would block
  // and never exit. Until the joins, result.out and result.err belong to these threads.
  std::thread out_reader(Drain, out_read, &result.out);
  std::thread err_reader(Drain, err_read, &result.err);
  // 137 is 128 + 9, the status of a POSIX child killed by SIGKILL. Termination is asynchronous,
  // hence the second wait before the exit code is read.
  if (::WaitForSingleObject(child.hProcess, static_cast<DWORD>(timeout_ms)) == WAIT_TIMEOUT) {
    ::TerminateProcess(child.hProcess, 137);
    ::WaitForSingleObject(child.hProcess, INFINITE);
    ADD_FAILURE() << program << " timed out after " << timeout_ms << " ms and was ended";
  }
  DWORD code = 0;
  ::GetExitCodeProcess(child.hProcess, &code);
  result.exit_status = static_cast<int>(code);
  // The readers must finish before their handles are closed and before result, which they write
  // into, is returned.
  out_reader.join();
  err_reader.join();
  ::CloseHandle(out_read);
  ::CloseHandle(err_read);
  ::CloseHandle(child.hThread);
  ::CloseHandle(child.hProcess);
  return result;
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd, int timeout_ms) {
  // Each argument brings its own leading blank, so {"a b", "c"} gives the tail ' "a b" c', and no
  // arguments give an empty one.
  std::string tail;
  for (const std::string& arg : args) {
    tail += ' ';
    tail += Quote(arg);
  }
  return RunCommandLine(program, tail, cwd, timeout_ms);
}

// The programs are built into the same folder as the tests.
std::string BinaryPath(const std::string& name) {
  wchar_t self[MAX_PATH];
  DWORD n = ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::filesystem::path folder = std::filesystem::path(std::wstring(self, n)).parent_path();
  return (folder / (name + ".exe")).string();
}

// Windows programs run as they are (under Wine the whole test runs there).
std::vector<std::string> ProgramCommand(const std::string& name) { return {BinaryPath(name)}; }

TempDir::TempDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  // Creating the directory is also the test whether the name is free: CreateDirectoryW fails on an
  // existing one, and the next number is tried.
  for (unsigned attempt = 0; attempt < 1000; ++attempt) {
    std::string leaf = "haldup-test-";
    leaf += std::to_string(::GetCurrentProcessId());
    leaf += '-';
    leaf += std::to_string(attempt);
    fs::path candidate = base / leaf;
    if (::CreateDirectoryW(candidate.wstring().c_str(), nullptr)) {
      path_ = candidate.string();
      return;
    }
  }
  ADD_FAILURE() << "cannot make a temporary directory in " << base.string();
}

TempDir::~TempDir() {
  namespace fs = std::filesystem;
  // The error_code overloads report failures here instead of throwing out of the destructor.
  // Removal is attempted even if the walk stopped early.
  std::error_code ec;
  // Read-only files cannot be removed until their attribute is cleared.
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    ::SetFileAttributesW(it->path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  fs::remove_all(path_, ec);
}

// True for directories as well as files, since only the attributes are queried and nothing is
// opened.
bool FileExists(const std::string& path) {
  return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace haldup::testing
