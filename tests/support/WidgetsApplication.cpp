// Linked into the suites that test widgets: their test main makes a QApplication instead of a
// QCoreApplication. CTest runs them offscreen; so does the test discovery, which runs the
// executable without the suite's environment, and a run by hand without a display.
#include <memory>

#include <QApplication>

std::unique_ptr<QCoreApplication> SorellMakeTestApplication(int& argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return std::make_unique<QApplication>(argc, argv);
}
