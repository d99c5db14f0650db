#include "reports/ThrowSites.h"

#include <boost/stacktrace.hpp>
#include <cxxabi.h>
#include <sstream>
#include <typeinfo>

namespace {

constexpr std::size_t MaxFrames = 64;

struct TThrowSite {
    const std::type_info* Type = nullptr;
    // Raw return addresses, ended by a null entry; symbolised only when a report needs them.
    const void* Frames[MaxFrames + 1] = {};
};

thread_local TThrowSite tLastThrow;

}  // namespace

extern "C" {

[[noreturn]] void __real___cxa_throw(void* object, std::type_info* type, void (*destructor)(void*));

// Linked in place of __cxa_throw (-Wl,--wrap=__cxa_throw): records the stack, then throws.
[[noreturn]] void __wrap___cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
    tLastThrow.Type = type;
    tLastThrow.Frames[0] = nullptr;
    // Skips this function's own frame.
    boost::stacktrace::safe_dump_to(1, static_cast<void*>(tLastThrow.Frames), sizeof(tLastThrow.Frames));
    __real___cxa_throw(object, type, destructor);
}
}

QString CurrentExceptionThrowStack() {
    const std::type_info* current = abi::__cxa_current_exception_type();
    if (current == nullptr || tLastThrow.Type == nullptr || *current != *tLastThrow.Type)
        return {};
    std::size_t count = 0;
    while (count < MaxFrames && tLastThrow.Frames[count] != nullptr)
        ++count;
    std::ostringstream text;
    text << boost::stacktrace::stacktrace::from_dump(tLastThrow.Frames, count * sizeof(void*));
    return QString::fromStdString(text.str());
}
