// vexo-headsim as a process, the way users and process-level tests start it.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// The path comes from HEADSIM_EXECUTABLE at build time, so every test in this file starts the same
// program.
const QString Program = QStringLiteral(HEADSIM_EXECUTABLE);

// Starts the program and returns its TCP port once it says it is ready, 0 on failure.
quint16 StartHead(QProcess& process, const QStringList& arguments) {
    process.start(Program, arguments);
    if (!process.waitForStarted()) {
        return 0;
    }
    // Output is collected until the ready line arrives or the process ends. The result of
    // WaitUntil is not checked, so after a timeout whatever has arrived is still searched for the
    // port line.
    QByteArray out;
    testsupport::WaitUntil([&] {
        out += process.readAllStandardOutput();
        return out.contains("ready\n") || process.state() == QProcess::NotRunning;
    });
    // MultilineOption lets ^ and $ match at each line, so the port line is found among the other
    // startup lines the program prints.
    const QRegularExpressionMatch port =
        QRegularExpression(QStringLiteral("^tcp port (\\d+)$"), QRegularExpression::MultilineOption)
            .match(QString::fromLatin1(out));
    // toUShort gives 0 for text that does not fit 16 bits, and callers treat that the same as a
    // failed start.
    return port.hasMatch() ? port.captured(1).toUShort() : 0;
}

}  // namespace

// Both links are served by one run. The TCP version reply must end in 7, the value given with
// --protocol, and the pty path printed at startup must open as a serial port and answer a ping
// with 0x06.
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
    // Both output streams go into the failure message, so a program that exits early shows why.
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

    // terminate asks the program to stop rather than killing it. The checks below require a normal
    // exit with code 0, so the program has to wind down its links when asked.
    process.terminate();
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

// The exit codes separate the cases: 0 for help, 2 for a bad command line (an unknown fault or no
// link to serve), and 1 for a failure after the options were accepted, such as an unreadable
// settings file.
TEST(HeadProcess, HelpAndBadOptions) {
    struct Case {
        QStringList Arguments;
        int ExitCode;
        const char* Expected;  // in standard output or standard error
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "--fault <rule>"},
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
        // The expected text is searched in both streams together, so the test does not fix which
        // stream the program uses for each message.
        const QByteArray text = process.readAllStandardOutput() + process.readAllStandardError();
        EXPECT_EQ(process.exitCode(), c.ExitCode) << text.constData();
        EXPECT_TRUE(text.contains(c.Expected)) << text.constData();
    }
}

TEST(HeadProcess, StoreFileKeepsWhatWasWrittenAcrossRuns) {
    // The process id in the name keeps test runs on one machine from sharing a store file. The
    // remove clears a file left by an earlier run that did not finish.
    const QString store =
        QDir::temp().filePath(QStringLiteral("headsim-store-%1.bin").arg(QCoreApplication::applicationPid()));
    QFile::remove(store);
    const QStringList arguments{QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--store"),
                                store};
    const QByteArray block = QByteArray::fromHex("0123456789ABCDEF");
    {
        QProcess process;
        const quint16 port = StartHead(process, arguments);
        ASSERT_NE(port, 0);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        HeadClient client(socket);
        // The parameters are a two-byte location, a one-byte count (08 for the eight bytes of
        // block) and then the data.
        const auto written = client.Request(headsim::opWriteMemBlock, QByteArray::fromHex("0800 08") + block);
        ASSERT_TRUE(written);
        EXPECT_EQ(written->AckNak, 0x06);
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(10000));
    }
    // After only eight bytes were written the file holds 32768 bytes, so the store keeps a
    // fixed-size image rather than just the written bytes.
    EXPECT_EQ(QFileInfo(store).size(), 32768);
    {
        QProcess process;
        const quint16 port = StartHead(process, arguments);
        ASSERT_NE(port, 0);
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        HeadClient client(socket);
        // A second process started on the same file must return the block, which shows it was
        // loaded from the store.
        const auto read = client.Request(headsim::opReadMemBlock, QByteArray::fromHex("0800 08"));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->StrippedData, block);
        // The header at 0x7000 was never written but still carries VFT2 at offset 2, so the stored
        // image keeps the head's contents outside the written block.
        const auto header = client.Request(headsim::opReadMemBlock, QByteArray::fromHex("7000 10"));
        ASSERT_TRUE(header);
        EXPECT_EQ(header->StrippedData.mid(2, 4), QByteArray("VFT2"));
        process.terminate();
        ASSERT_TRUE(process.waitForFinished(10000));
    }
    QFile::remove(store);
}
