// The Qt event loop and locale must exist before any test runs: engine, client and
// transports deliver their events through it. Each test process works in private settings and
// data folders (PrivateHome.h).
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/PrivateHome.h"

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/sorell-test-XXXXXX"));
    if (!testsupport::UsePrivateHome(home))
        return 2;

    QCoreApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorell"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
