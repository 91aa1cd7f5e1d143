// Failing one entry of the POSIX host's table of system calls
// (host/posix_system_calls.h), as the tests of that host do.
//
// A StruckCall puts, for as long as it lives, a stand-in in place of one
// entry: once armed (Arm), the calls `first` to `first + count - 1` of that
// entry (count 0: every call from `first` on) fail with `error`, and every
// other call goes to the entry that was there before. fired() tells how
// often the stand-in failed a call, so that a test can assert that its fault
// was met. One StruckCall at a time.
#pragma once

#include <cerrno>
#include <type_traits>

#include "host/posix_system_calls.h"

namespace haldup::host::posix::testing {

struct StrikePlan {
  int error = 0;
  int first = 1;
  int count = 1;
  bool armed = false;
  int calls = 0;
  int fired = 0;
  SystemCalls before{};
};

inline StrikePlan strike_plan;

template <typename Owner, typename Entry>
Entry EntryType(Entry Owner::*);

template <auto Entry, typename Fn = decltype(EntryType(Entry))>
struct Striking;

template <auto Entry, typename R, typename... Args>
struct Striking<Entry, R (*)(Args...)> {
  static R Call(Args... args) {
    StrikePlan& plan = strike_plan;
    if (plan.armed) {
      const int n = ++plan.calls;
      if (n >= plan.first && (plan.count == 0 || n < plan.first + plan.count)) {
        ++plan.fired;
        // getpwuid_r reports its error as its value; every other call as -1
        // with errno.
        if constexpr (std::is_same_v<R (*)(Args...), decltype(SystemCalls::getpwuid_r)>) {
          return plan.error;
        } else {
          errno = plan.error;
          return static_cast<R>(-1);
        }
      }
    }
    return (plan.before.*Entry)(args...);
  }
};

// Puts the stand-in of one entry into a table.
using Striker = void (*)(SystemCalls&);
template <auto Entry>
void StrikeEntry(SystemCalls& calls) {
  calls.*Entry = &Striking<Entry>::Call;
}

class StruckCall {
 public:
  StruckCall(Striker striker, int error, int first = 1, int count = 1) {
    strike_plan = StrikePlan{error, first, count, false, 0, 0, Sys()};
    SystemCalls calls = Sys();
    striker(calls);
    before_ = SetSystemCalls(calls);
  }
  ~StruckCall() {
    SetSystemCalls(before_);
    strike_plan.armed = false;
  }
  StruckCall(const StruckCall&) = delete;
  StruckCall& operator=(const StruckCall&) = delete;

  // From now on the calls of the entry count, and fail as planned.
  static void Arm() { strike_plan.armed = true; }
  int fired() const { return strike_plan.fired; }

 private:
  SystemCalls before_{};
};

// The table before the latest ReplacedCall: where a replacement passes calls
// on.
inline SystemCalls replaced_before{};

// Replaces one entry with `fn` while it lives (for a call that answers
// otherwise than the system would, rather than failing).
template <typename Fn>
class ReplacedCall {
 public:
  ReplacedCall(Fn SystemCalls::*entry, std::type_identity_t<Fn> fn) {
    SystemCalls calls = Sys();
    calls.*entry = fn;
    before_ = SetSystemCalls(calls);
    replaced_before = before_;
  }
  ~ReplacedCall() { SetSystemCalls(before_); }
  ReplacedCall(const ReplacedCall&) = delete;
  ReplacedCall& operator=(const ReplacedCall&) = delete;

 private:
  SystemCalls before_{};
};

// The n-th call (from 1) of fstat or fstatat once armed (StruckCall::Arm),
// installed with ReplacedCall, answers with what `lie` makes of the truth:
// another file under the name, or the same file changed, between two looks.
inline int lie_at = 0;
inline int lie_calls = 0;
inline void (*lie)(struct stat* st) = nullptr;

inline void LieAt(int nth, void (*how)(struct stat*)) {
  lie_at = nth;
  lie_calls = 0;
  lie = how;
  strike_plan.armed = false;
}

inline int LyingFstat(int fd, struct stat* st) {
  const int got = replaced_before.fstat(fd, st);
  if (strike_plan.armed && ++lie_calls == lie_at) lie(st);
  return got;
}

inline int LyingFstatat(int dir, const char* name, struct stat* st, int flags) {
  const int got = replaced_before.fstatat(dir, name, st, flags);
  if (strike_plan.armed && ++lie_calls == lie_at) lie(st);
  return got;
}

inline void AnotherInode(struct stat* st) { st->st_ino ^= 1; }
inline void AnotherDevice(struct stat* st) { st->st_dev ^= 1; }
inline void AnotherOwner(struct stat* st) { st->st_uid += 1; }

}  // namespace haldup::host::posix::testing
