// vexo-headsim as a process, the way users and process-level tests start it.
#include <QHostAddress>
#include <QProcess>
#include <QRegularExpression>
#include <QSerialPort>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "tests/support/EventLoop.h"
#include "tests/tools/HeadClient.h"
#include "tools/headsim/HeadProtocol.h"

using namespace headtest;

namespace {

const QString Program = QStringLiteral(HEADSIM_EXECUTABLE);

}  // namespace

TEST(HeadProcess, ServesTcpAndPtyUntilKilled) {
    QProcess process;
    process.start(Program, {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--pty"),
                            QStringLiteral("--protocol"), QStringLiteral("7")});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray out;
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        out += process.readAllStandardOutput();
        return out.contains("ready\n") || process.state() == QProcess::NotRunning;
    }));
    ASSERT_TRUE(out.contains("ready\n")) << out.constData() << process.readAllStandardError().constData();
    const QRegularExpressionMatch port =
        QRegularExpression(QStringLiteral("^tcp port (\\d+)$"), QRegularExpression::MultilineOption)
            .match(QString::fromLatin1(out));
    const QRegularExpressionMatch pty =
        QRegularExpression(QStringLiteral("^pty (\\S+)$"), QRegularExpression::MultilineOption)
            .match(QString::fromLatin1(out));
    ASSERT_TRUE(port.hasMatch()) << out.constData();
    ASSERT_TRUE(pty.hasMatch()) << out.constData();

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port.captured(1).toUShort());
    HeadClient tcp(socket);
    const auto version = tcp.Request(headsim::opReadVersion);
    ASSERT_TRUE(version);
    EXPECT_TRUE(version->StrippedData.startsWith("VXH-SIM 2.4:7"));

    QSerialPort serial(pty.captured(1));
    ASSERT_TRUE(serial.open(QIODevice::ReadWrite)) << serial.errorString().toStdString();
    HeadClient line(serial);
    const auto ping = line.Request(headsim::opPing);
    ASSERT_TRUE(ping);
    EXPECT_EQ(ping->AckNak, 0x06);

    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

TEST(HeadProcess, HelpAndBadOptions) {
    struct Case {
        QStringList Arguments;
        int ExitCode;
        const char* Expected;  // in standard output or standard error
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "--fault <spec>"},
        {{QStringLiteral("--fault"), QStringLiteral("explode")}, 2, "unknown fault"},
        {{}, 2, "nothing to serve on"},
        {{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--settings"),
          QStringLiteral("/nonexistent/x.xml")},
         1,
         "cannot read"},
    };
    for (const Case& c : cases) {
        QProcess process;
        process.start(Program, c.Arguments);
        ASSERT_TRUE(process.waitForFinished(10000));
        const QByteArray text = process.readAllStandardOutput() + process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), c.ExitCode) << text.constData();
        EXPECT_TRUE(text.contains(c.Expected)) << text.constData();
    }
}
