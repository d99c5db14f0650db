// Every sorell-cli example of the README, run as written against the simulated head: the
// address and the serial device are the simulated head's, and "< histogram.txt" reads a
// histogram's commands. A new user copies these lines first; they must work.
#include <chrono>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include "tests/support/EventLoop.h"
#include "tests/support/TempFolder.h"
#include "tools/headsim/HeadSimulator.h"

using namespace std::chrono_literals;

namespace {

// The words of a shell line: blanks separate, double quotes group.
QStringList ShellWords(const QString& line) {
    QStringList words;
    QString word;
    bool quoted = false;
    bool any = false;
    for (const QChar c : line) {
        if (c == u'"') {
            quoted = !quoted;
            any = true;
        } else if (c == u' ' && !quoted) {
            if (any || !word.isEmpty())
                words << word;
            word.clear();
            any = false;
        } else {
            word += c;
        }
    }
    if (any || !word.isEmpty())
        words << word;
    return words;
}

// The README's sorell-cli command lines, from its shell blocks.
QStringList ReadmeExamples() {
    QFile readme(qEnvironmentVariable("SORELL_SOURCE_DIR") + QStringLiteral("/README.md"));
    EXPECT_TRUE(readme.open(QIODevice::ReadOnly)) << readme.fileName().toStdString();
    QStringList examples;
    bool inBlock = false;
    for (const QString& line : QString::fromUtf8(readme.readAll()).split(u'\n')) {
        if (line.startsWith(QLatin1String("```"))) {
            inBlock = !inBlock;
            continue;
        }
        if (inBlock && line.startsWith(QLatin1String("sorell-cli ")))
            examples << line.section(u'#', 0, 0).trimmed();
    }
    return examples;
}

TEST(SorellCliReadme, EveryExampleWorksAsWritten) {
    headsim::HeadSimulator sim{7};
    ASSERT_TRUE(sim.ListenTcp(0)) << sim.ErrorString().toStdString();
    ASSERT_TRUE(sim.OpenPty()) << sim.ErrorString().toStdString();
    const QByteArray histogram = "READ ELECTROMETER 14\nREAD ELECTROMETER 18\nREAD ELECTROMETER 28\n";

    // One folder for all examples, so a file one example writes is there for the next.
    testsupport::TTempFolder work;
    ASSERT_TRUE(work.IsValid());
    const QStringList examples = ReadmeExamples();
    ASSERT_FALSE(examples.isEmpty());
    for (const QString& example : examples) {
        SCOPED_TRACE(example.toStdString());
        QString line = example;
        line.replace(QRegularExpression(QStringLiteral("127\\.0\\.0\\.1:\\d+")),
                     QStringLiteral("127.0.0.1:%1").arg(sim.TcpPort()));
        line.replace(QStringLiteral("/dev/ttyUSB0"), sim.PtyPath());
        // The study examples name the repository's files from its folder; what they write goes
        // to the scratch folder.
        line.replace(QStringLiteral(" resources/"),
                     QStringLiteral(" %1/resources/").arg(qEnvironmentVariable("SORELL_SOURCE_DIR")));
        QByteArray input;
        if (line.contains(u'<')) {
            EXPECT_TRUE(line.section(u'<', 1).trimmed() == QLatin1String("histogram.txt"));
            line = line.section(u'<', 0, 0).trimmed();
            input = histogram;
        }
        QStringList words = ShellWords(line);
        words.removeFirst();

        QProcess process;
        process.setWorkingDirectory(work.Path());
        process.start(QStringLiteral(SORELL_CLI_EXECUTABLE), words);
        ASSERT_TRUE(process.waitForStarted(10000));
        process.write(input);
        process.closeWriteChannel();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return process.state() == QProcess::NotRunning; }, 120s));
        const QString out = QString::fromLocal8Bit(process.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
        EXPECT_FALSE(out.isEmpty());
        EXPECT_FALSE(err.contains(QLatin1String("failed"))) << err.toStdString();
    }
    EXPECT_TRUE(sim.State().EmissionOn) << "the emission example switched it on";
}

}  // namespace
