#pragma once

#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace quelt_core::util {

// Called with an exception that escaped a runtime handler or a spawned task:
// such an exception is a bug, and no detached completion may swallow it.
// `where` names the place it escaped from ("runtime worker", "spawned task").
using PanicHook = std::function<void(std::exception_ptr, std::string_view where)>;

// Installs the process-wide hook; an empty hook restores the default, which
// prints the exception to stderr and aborts. The terminal installs its own
// at start, tests install one that records.
void set_panic_hook(PanicHook hook);

// Hands the exception to the installed hook. Safe from any thread.
void report_panic(std::exception_ptr error, std::string_view where);

// The exception's text for a log line: what() of a std::exception, or a
// fixed text for anything else.
[[nodiscard]] std::string describe_exception(std::exception_ptr error);

}  // namespace quelt_core::util
