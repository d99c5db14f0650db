// The message of the error an action raises, so a test can compare it with the system's text.
// Header-only: it needs foundation's error type, which every suite links.
#pragma once

#include <functional>

#include <QString>

#include "foundation/Exceptions.h"

namespace testsupport {

// What MessageOf gives for an action that raises nothing.
inline const QString kNothingRaised = QStringLiteral("(nothing raised)");

inline QString MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return kNothingRaised;
}

}  // namespace testsupport
