// The client's one idiom for re-entrancy guards: a scope raises a flag or a depth and the guard
// puts it back when the scope ends, also when an exception passes. Where event loops nest in the
// client and which guard protects what is listed in vexoClientInstrument.h.
#pragma once

#include <utility>

namespace client {

// Raises a flag for as long as it lives; restores the value it had before.
class TRaisedFlag {
public:
    explicit TRaisedFlag(bool& Flag)
        : FFlag(Flag)
        , FWas(std::exchange(Flag, true)) {}
    ~TRaisedFlag() { FFlag = FWas; }
    TRaisedFlag(const TRaisedFlag&) = delete;
    TRaisedFlag& operator=(const TRaisedFlag&) = delete;

private:
    bool& FFlag;
    bool FWas;
};

// Keeps a count raised by one for as long as it lives.
class TDepthGuard {
public:
    explicit TDepthGuard(int& Depth)
        : FDepth(Depth) {
        ++FDepth;
    }
    ~TDepthGuard() { --FDepth; }
    TDepthGuard(const TDepthGuard&) = delete;
    TDepthGuard& operator=(const TDepthGuard&) = delete;

private:
    int& FDepth;
};

}  // namespace client
