// Every test process gets settings and data folders of its own: CTest runs tests in parallel,
// and two processes sharing one QSettings file (the serial port map, the last host and port)
// would see each other's values. It also keeps a test binary run by hand away from the user's
// own ~/.config and ~/.local/share.
#pragma once

#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QTemporaryDir>

namespace testsupport {

// Points XDG_CONFIG_HOME and XDG_DATA_HOME into `home`; false (with a message) when the folder
// could not be made.
inline bool UsePrivateHome(const QTemporaryDir& home) {
    if (!home.isValid()) {
        fprintf(stderr, "cannot create a private folder for the test's settings\n");
        return false;
    }
    const QByteArray config = QDir(home.path()).filePath(QStringLiteral("config")).toLocal8Bit();
    const QByteArray data = QDir(home.path()).filePath(QStringLiteral("data")).toLocal8Bit();
    QDir().mkpath(QString::fromLocal8Bit(config));
    QDir().mkpath(QString::fromLocal8Bit(data));
    setenv("XDG_CONFIG_HOME", config.constData(), 1);
    setenv("XDG_DATA_HOME", data.constData(), 1);
    return true;
}

}  // namespace testsupport
