// The Qt event loop and locale must exist before any test runs: engine, client and
// transports deliver their events through it.
#include "tests/support/TestRunner.h"

int main(int argc, char** argv) {
    return testsupport::RunAllTests(argc, argv, [](int& count, char** arguments) {
        return std::make_unique<QCoreApplication>(count, arguments);
    });
}
