#include "core/util/panic.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace quelt_core::util {
namespace {

struct HookCell {
    std::mutex mutex;
    PanicHook hook;
};

HookCell& hook_cell() {
    static HookCell cell;
    return cell;
}

[[noreturn]] void default_panic(std::exception_ptr error, std::string_view where) {
    const auto text = describe_exception(error);
    std::fprintf(stderr, "panic in %.*s: %s\n", static_cast<int>(where.size()), where.data(),
                 text.c_str());
    std::fflush(stderr);
    std::abort();
}

}  // namespace

void set_panic_hook(PanicHook hook) {
    auto& cell = hook_cell();
    std::lock_guard lock(cell.mutex);
    cell.hook = std::move(hook);
}

void report_panic(std::exception_ptr error, std::string_view where) {
    PanicHook hook;
    {
        // Copied out so a hook that reports again, or replaces itself, does
        // not deadlock on the cell.
        auto& cell = hook_cell();
        std::lock_guard lock(cell.mutex);
        hook = cell.hook;
    }
    if (!hook) default_panic(error, where);
    hook(error, where);
}

std::string describe_exception(std::exception_ptr error) {
    if (!error) return "no exception";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace quelt_core::util
