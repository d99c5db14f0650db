// Settings a fuzz target makes for itself, so that the smoke run of scripts/test, the campaign
// of scripts/fuzz and a run by hand all fuzz it the same way. Include this header from exactly
// one source file of a target: it defines the sanitizer's option hook.
#pragma once

#include <cstring>
#include <string>
#include <vector>

// AddressSanitizer keeps freed memory out of use for a while to catch a later use of it. Its
// default holds back 256 MB, so nearly every allocation of a long run lands on fresh pages and
// page faults took a quarter of the targets' time. 16 MB is still many times what one input
// allocates, so a use of memory freed during the same input is caught as before.
// It also records where every block was allocated and freed, 30 frames deep by default; the
// walk and the storing of those stacks were a tenth of the allocating targets' time. Eight
// frames still name the function and its callers in a report; for the whole stack, rerun the
// input with ASAN_OPTIONS=malloc_context_size=30. What is caught does not change.
// ASAN_OPTIONS set by the caller wins.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=16:malloc_context_size=8";
}

namespace fuzzoptions {

// Makes `maxLength` bytes libFuzzer's largest input unless the command line names its own
// -max_len (which then wins). Call from LLVMFuzzerInitialize, which runs before libFuzzer reads
// its flags; the processes that -jobs starts get the flag on their command line.
inline void DefaultMaxLength(int* argc, char*** argv, int maxLength) {
    for (int i = 1; i < *argc; ++i) {
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) {
            return;
        }
    }
    static std::string flag;
    static std::vector<char*> arguments;
    flag = "-max_len=" + std::to_string(maxLength);
    arguments.assign(*argv, *argv + *argc);
    arguments.insert(arguments.begin() + 1, flag.data());
    arguments.push_back(nullptr);
    *argv = arguments.data();
    *argc += 1;
}

}  // namespace fuzzoptions
