// Every test process gets settings and data folders of its own: CTest runs tests in
// parallel, and two processes sharing one QSettings file (the serial port map, the last
// host and port) would see each other's values. It also keeps a test binary run by hand
// away from the user's own ~/.config and ~/.local/share.
#include "tests/support/TestRunner.h"

#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testsupport {

int RunAllTests(int argc, char** argv, const TApplicationFactory& makeApplication) {
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/sorell-test-XXXXXX"));
    if (!home.isValid()) {
        fprintf(stderr, "cannot create a private folder for the test's settings\n");
        return 2;
    }
    const QByteArray config = QDir(home.path()).filePath(QStringLiteral("config")).toLocal8Bit();
    const QByteArray data = QDir(home.path()).filePath(QStringLiteral("data")).toLocal8Bit();
    QDir().mkpath(QString::fromLocal8Bit(config));
    QDir().mkpath(QString::fromLocal8Bit(data));
    setenv("XDG_CONFIG_HOME", config.constData(), 1);
    setenv("XDG_DATA_HOME", data.constData(), 1);

    const std::unique_ptr<QCoreApplication> app = makeApplication(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Quarvex"));
    QCoreApplication::setApplicationName(QStringLiteral("Sorell"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace testsupport
