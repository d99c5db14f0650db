// The Qt event loop and locale must exist before any test runs: engine, client and
// transports deliver their events through it. Each test process works in private settings and
// data folders (PrivateHome.h).
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/PrivateHome.h"

// A suite of widget tests links an object file that defines this and makes a QApplication
// (WidgetsApplication.cpp); every other suite gets a QCoreApplication.
std::unique_ptr<QCoreApplication> SorellMakeTestApplication(int& argc, char** argv) __attribute__((weak));

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/sorell-test-XXXXXX"));
    if (!testsupport::UsePrivateHome(home))
        return 2;

    std::unique_ptr<QCoreApplication> app = SorellMakeTestApplication
                                                ? SorellMakeTestApplication(argc, argv)
                                                : std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorell"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
