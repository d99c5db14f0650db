// The simulated head as a process of its own, for the benchmarks that measure the program's
// side alone. The including target defines HEADSIM_EXECUTABLE.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

// Starts the head on a free TCP port and returns that port once it says it is ready; 0 when it
// does not start or names no port within ten seconds of silence.
inline quint16 StartHeadProcess(QProcess& Head) {
    Head.start(QStringLiteral(HEADSIM_EXECUTABLE), {QStringLiteral("--tcp"), QStringLiteral("0")});
    QByteArray output;
    while (!output.contains("ready")) {
        if (!Head.waitForReadyRead(10000))
            return 0;
        output += Head.readAllStandardOutput();
    }
    const QRegularExpressionMatch port = QRegularExpression(QStringLiteral("tcp port (\\d+)")).match(output);
    return port.hasMatch() ? port.captured(1).toUShort() : 0;
}
