// Where the C++ library's headers send a fault that would throw an
// exception (an index out of range, a length too large): a build without
// exceptions ends the program instead, with the run-time's status for a
// fault inside the program (program.h). These are the library's own hook
// points, declared here as its headers use them.
#include "dos_runtime/program.h"

namespace {
[[noreturn]] void Fault() { haldup::dos_runtime::Exit(haldup::dos_runtime::kInternalFaultStatus); }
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
[[noreturn]] void terminate() noexcept { Fault(); }
}  // namespace std
