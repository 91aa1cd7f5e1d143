// Where the C++ library's headers send a fault that would throw an
// exception (an index out of range, a length too large): a build without
// exceptions ends the program instead, through std::terminate, as an
// uncaught exception would (program.h). These are the library's own hook
// points, declared here as its headers use them; std::set_terminate,
// std::get_terminate and std::terminate are the library's own functions,
// which this run-time gives.
#include <exception>

#include "dos_runtime/program.h"

namespace {

std::terminate_handler program_handler = nullptr;

[[noreturn]] void Fault() { std::terminate(); }

}  // namespace

namespace std {
[[noreturn]] void __throw_bad_exception() { Fault(); }
[[noreturn]] void __throw_bad_alloc() { Fault(); }
[[noreturn]] void __throw_bad_array_new_length() { Fault(); }
[[noreturn]] void __throw_bad_cast() { Fault(); }
[[noreturn]] void __throw_bad_typeid() { Fault(); }
[[noreturn]] void __throw_bad_function_call() { Fault(); }
[[noreturn]] void __throw_logic_error(const char*) { Fault(); }
[[noreturn]] void __throw_domain_error(const char*) { Fault(); }
[[noreturn]] void __throw_invalid_argument(const char*) { Fault(); }
[[noreturn]] void __throw_length_error(const char*) { Fault(); }
[[noreturn]] void __throw_out_of_range(const char*) { Fault(); }
[[noreturn]] void __throw_out_of_range_fmt(const char*, ...) { Fault(); }
[[noreturn]] void __throw_runtime_error(const char*) { Fault(); }
[[noreturn]] void __throw_range_error(const char*) { Fault(); }
[[noreturn]] void __throw_overflow_error(const char*) { Fault(); }
[[noreturn]] void __throw_underflow_error(const char*) { Fault(); }
std::terminate_handler set_terminate(std::terminate_handler handler) noexcept {
  std::terminate_handler old = program_handler;
  program_handler = handler;
  return old;
}
std::terminate_handler get_terminate() noexcept { return program_handler; }
// The program's handler, which does not return; the run-time's status when
// there is none, or when it returns after all.
[[noreturn]] void terminate() noexcept {
  if (program_handler != nullptr) program_handler();
  haldup::dos_runtime::Exit(haldup::dos_runtime::kInternalFaultStatus);
}
}  // namespace std
