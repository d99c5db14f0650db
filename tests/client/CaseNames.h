// Readable names for table-driven cases: the case's `name` becomes the test name and what
// GoogleTest
// prints for the parameter comes from a PrintTo beside the case type.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

namespace casenames {

inline std::string Identifier(const char* name) {
    std::string id(name);
    for (char& c : id) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!keep)
            c = '_';
    }
    return id;
}

struct ByName {
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return Identifier(info.param.name);
    }
};

}  // namespace casenames
