// The program's tests drive real widgets, so their application object is a QApplication. It
// needs a platform also when CTest lists the tests, which it does without the suite's
// environment: the offscreen one unless the caller chose another.
#include <QApplication>

#include "tests/support/TestRunner.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return testsupport::RunAllTests(argc, argv,
                                    [](int& count, char** arguments) -> std::unique_ptr<QCoreApplication> {
                                        return std::make_unique<QApplication>(count, arguments);
                                    });
}
