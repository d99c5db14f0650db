// The engine log: one stamped line per text line, the error prefix, the detail and raw-byte
// switches, and the separator before the first line of each day.
#include "engine/EngineLog.h"

#include <gtest/gtest.h>

#include "foundation/DateTime.h"

namespace {

// One line as the sink received it, with its category, so a test can check both.
struct TLine {
    QString Text;
    int Category;
    bool operator==(const TLine&) const = default;
};

class EngineLogTest : public ::testing::Test {
protected:
    EngineLogTest() {
        // The sink collects lines, and the clock reads the fixture's Clock, so each test sets the
        // time the log stamps.
        Log.Sink = [this](const QString& line, int category) { Lines.append({line, category}); };
        Log.Clock = [this] { return Clock; };
    }
    QStringList Texts() const {
        QStringList texts;
        for (const TLine& line : Lines) {
            texts.append(line.Text);
        }
        return texts;
    }

    TEngineLog Log;
    // Two seconds before midnight, so the next test can move the log into a new day.
    TDateTime Clock = EncodeDate(2024, 12, 31) + EncodeTime(23, 59, 58, 0);
    QList<TLine> Lines;
};

TEST_F(EngineLogTest, LinesAreStampedSplitAndShowTheFrameBytes) {
    Log.Log(QStringLiteral("one\r\ntwo"));
    Log.LogError(QStringLiteral("bad"));
    Log.Log(QChar(0x02) + QStringLiteral("3:OK") + QChar(0x03), lcClientReply);
    // "\r\n" splits into two lines that each get a stamp. The separator comes first because it is
    // the first line of the day, and the STX/ETX bytes show as '<' and '>'.
    EXPECT_EQ(Texts(), (QStringList{"--------------", "23:59:58 one", "23:59:58 two",
                                    "23:59:58 ###ERRROR### bad", "23:59:58 <3:OK>"}));
    // Index 3 is the error line: the separator takes index 0.
    EXPECT_EQ(Lines.at(3).Category, lcError);
}

TEST_F(EngineLogTest, SeparatorComesBeforeTheFirstLineOfEachDay) {
    Log.Log(QStringLiteral("a"));
    // TDateTime counts in days, so 1/86400 is one second and three of them move 23:59:58 on.
    Clock += 1.0 / 86400 * 3;  // 00:00:01 the next day
    Log.Log(QStringLiteral("b"));
    Log.Log(QStringLiteral("c"));
    EXPECT_EQ(Texts(),
              (QStringList{"--------------", "23:59:58 a", "--------------", "00:00:01 b", "00:00:01 c"}));
}

TEST_F(EngineLogTest, DetailAndRawBytesNeedTheirSwitches) {
    Log.Log(QStringLiteral("detail"), lcDetail);
    Log.LogDetail(QStringLiteral("detailed call"), lcInformation);
    Log.Log(QStringLiteral("01 00 60"), lcRequestBytes);
    Log.Log(QStringLiteral("53 49"), lcReplyBytes);
    Log.Log(QString(), lcClientCommand);
    // With both switches off not even the separator is written, so these calls produce no output
    // at all.
    EXPECT_TRUE(Lines.isEmpty());

    Log.ShowDetailedLog = true;
    Log.LogRawCommands = true;
    Log.Log(QStringLiteral("detail"), lcDetail);
    Log.LogDetail(QStringLiteral("detailed call"), lcInformation);
    Log.Log(QStringLiteral("01 00 60"), lcRequestBytes);
    Log.Log(QStringLiteral("53 49"), lcReplyBytes);
    Log.Log(QString(), lcClientCommand);
    Log.Log(QString(), lcInformation);
    // Of the two empty texts only one line appears, a bare stamp; the separator comes before it
    // because these are the first lines written.
    EXPECT_EQ(Texts(), (QStringList{"--------------", "23:59:58 detail", "23:59:58 detailed call",
                                    "23:59:58 01 00 60", "23:59:58 53 49", "23:59:58 "}));
}

TEST_F(EngineLogTest, FailingSinkIsIgnored) {
    Log.Sink = [](const QString&, int) { throw std::runtime_error("window gone"); };
    // A sink that throws must not carry the exception out of Log.
    EXPECT_NO_THROW(Log.Log(QStringLiteral("x")));
}

}  // namespace
