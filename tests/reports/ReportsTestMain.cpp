// The problem report suite needs a widget application, and the one whose notify catches what
// escapes an event handler. As every suite's main does, it gives the process private settings
// and data folders, so the report file and the report address are the test's own.
#include <cstdlib>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "reports/ProblemReporting.h"
#include "tests/support/PrivateHome.h"

int main(int argc, char** argv) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/sorell-test-XXXXXX"));
    if (!testsupport::UsePrivateHome(home))
        return 2;
    // Test discovery runs the binary without the suite's environment.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    TProblemReportApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorell"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
