// The program's tests drive real widgets, so their application object is a QApplication. It
// needs a platform also when CTest lists the tests, which it does without the suite's
// environment: the offscreen one unless the caller chose another. Each test process works in
// private settings and data folders (PrivateHome.h).
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/PrivateHome.h"

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/sorell-test-XXXXXX"));
    if (!testsupport::UsePrivateHome(home))
        return 2;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Quarvex"));
    QApplication::setApplicationName(QStringLiteral("Sorell"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
