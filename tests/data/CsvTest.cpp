// CSV: the export for spreadsheets in the user's format, and the reading of a peak list (the
// virtual instrument's stored spectrum) with its busy cursor.
#include <gtest/gtest.h>

#include "data/Studies.h"
#include "foundation/DateTimeText.h"
#include "foundation/FormatSettings.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/data/StudyTestSupport.h"
#include "tests/support/Errors.h"
#include "tests/support/TempFolder.h"

namespace {

using testsupport::FileBytes;
using testsupport::MessageOf;
using testsupport::TTempFolder;

// The virtual instrument's stored spectrum: semicolon lists and a decimal point.
TFormatSettings SemicolonAndPoint() {
    // Starts from TransportFormat, whose decimal point and comma separator the export at 544
    // shows, and changes only the list separator.
    TFormatSettings settings = TransportFormat();
    settings.ListSeparator = u';';
    return settings;
}

// Decimal comma, '.' for thousands and ';' between fields: a format where every separator differs
// from the transport format.
TFormatSettings SemicolonAndComma() {
    TFormatSettings settings = TransportFormat();
    settings.ListSeparator = u';';
    settings.DecimalSeparator = u',';
    settings.ThousandSeparator = u'.';
    return settings;
}

// Each reading is written as two quoted fields: the mass with three decimals and the intensity in
// exponent form, each line ending in CR LF. With one untitled scan the file holds only the
// readings.
TEST(CsvExport, LocalListSeparatorAndDecimalComma) {
    LocalFormatScope local(SemicolonAndComma());
    TTempFolder folder;
    const QString file = folder.Path(QStringLiteral("one.csv"));

    TStudy study;
    study.SetKind(skAnalogue);
    TScannedData* scan = study.AddScan();
    scan->Add(12, 1.5E-10);
    scan->Add(12.1, 2.25e-10);
    study.ExportCSV(file, true);
    EXPECT_EQ(FileBytes(file), QByteArray("\"12,000\";\"1,5E-10\"\r\n\"12,100\";\"2,25E-10\"\r\n"))
        << "no title line";

    // Once both scans have titles, each title line comes before that scan's readings.
    TScannedData* second = study.AddScan();
    second->SetTitle(QStringLiteral("Second"));
    second->Add(28, 3);
    study.GetItem(0)->SetTitle(QStringLiteral("First"));
    study.ExportCSV(file, true);
    EXPECT_EQ(FileBytes(file), QByteArray("First\r\n\"12,000\";\"1,5E-10\"\r\n\"12,100\";\"2,25E-10\"\r\n"
                                          "Second\r\n\"28,000\";\"3\"\r\n"));

    // Passing false ignores the local format: ',' separates fields and '.' marks decimals.
    study.ExportCSV(file, false);
    EXPECT_EQ(FileBytes(file), QByteArray("First\r\n\"12.000\",\"1.5E-10\"\r\n\"12.100\",\"2.25E-10\"\r\n"
                                          "Second\r\n\"28.000\",\"3\"\r\n"))
        << "without local settings: the transport format";
}

TEST(CsvExport, UnmarkedScansTimeKindsAndTheStudysKind) {
    LocalFormatScope local(SemicolonAndComma());
    TTempFolder folder;
    const QString file = folder.Path(QStringLiteral("t.csv"));
    TStudy study;
    study.SetKind(skTrends);
    TScannedData* trend = study.AddScan();
    trend->SetTitle(QStringLiteral("Ω trend"));
    trend->SetKind(skAnalogue);
    trend->Add(43831.25, 1e-9);
    TScannedData* skipped = study.AddScan();
    skipped->MarkedForExport = false;
    skipped->Add(1, 1);
    study.ExportCSV(file, true);
    const QByteArray expected =
        "? trend\r\n\"" + DateTimeToStr(43831.25, LocalFormat()).toLatin1() + "\";\"1E-9\"\r\n";
    EXPECT_EQ(FileBytes(file), expected) << "characters beyond Latin-1 become '?'";
    EXPECT_EQ(trend->Kind(), skTrends) << "an exported scan takes the study's kind";
    EXPECT_EQ(skipped->Kind(), skTrends) << "added with the study's kind";
}

// The folder does not exist, so opening fails. The exception's message puts the path between
// "\r\r" breaks.
TEST(CsvExport, AFileThatCannotBeOpened) {
    TStudy study;
    study.AddScan()->Add(1, 1);
    const QString missingFolder = QStringLiteral("/nonexistent-folder-for-sorell/x.csv");
    const QString message = MessageOf([&] { study.ExportCSV(missingFolder, true); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Unable to open file\r\r") + missingFolder +
                                   QStringLiteral("\r\r")))
        << message.toStdString();
}

// Records every change of the cursor, to see the busy cursor come and go.
class TCursorHooks : public THeadlessUiHooks {
public:
    // Records the change, then passes it on so the base class keeps its busy count.
    void SetBusyCursor(bool busy) override {
        Changes.push_back(busy);
        THeadlessUiHooks::SetBusyCursor(busy);
    }
    std::vector<bool> Changes;
};

// Reading with semicolon lists and a decimal point, with the busy cursor recorded.
class CsvReadingWithCursor : public ::testing::Test {
protected:
    TCursorHooks Hooks;

private:
    LocalFormatScope FLocal{SemicolonAndPoint()};
    // Declared after Hooks, so it is destroyed first and removes the hooks before Hooks itself is
    // destroyed.
    TScopedUiHooks FScoped{Hooks};
};

// Each line gives mass; intensity. MinMass and MaxMass take the extremes, 1 and 2, and the cursor
// goes busy once and back.
TEST_F(CsvReadingWithCursor, TheTwoLineExampleWithSemicolonsAndADecimalPoint) {
    TPeaks peaks;
    peaks.LoadFromCSVString(QStringLiteral("1;2.5E-10\r\n2;3E-10"));
    ASSERT_EQ(peaks.Count(), 2);
    EXPECT_EQ(peaks.GetItem(0)->Mass(), 1);
    EXPECT_EQ(peaks.GetItem(0)->Intensity(), 2.5e-10);
    EXPECT_EQ(peaks.GetItem(1)->Intensity(), 3e-10);
    EXPECT_EQ(peaks.Kind(), skHistogram);
    EXPECT_EQ(peaks.MinMass, 1);
    EXPECT_EQ(peaks.MaxMass, 2);
    EXPECT_EQ(Hooks.Changes, (std::vector<bool>{true, false})) << "busy cursor for the duration";
    EXPECT_EQ(BusyCursorCount(), 0);
}

// The earlier reading at 5 is cleared when the new load starts. The quotes are not stripped, so
// "12.000" fails on the second line while the reading from the first line stays.
TEST_F(CsvReadingWithCursor, AQuotedLineAsTheExportWritesItFails) {
    TPeaks peaks;
    peaks.LoadFromCSVString(QStringLiteral("5;1E-9"));
    const QString message = MessageOf(
        [&] { peaks.LoadFromCSVString(QStringLiteral("1;2E-10\n\"12.000\";\"1.5E-10\"\n3;4E-10")); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("LocalStrToFloat failed for \"12.000\"\r\n\r\n")))
        << message.toStdString();
    ASSERT_EQ(peaks.Count(), 1) << "the readings before stay; the old ones were cleared";
    EXPECT_EQ(peaks.GetItem(0)->Mass(), 1);
    EXPECT_EQ(BusyCursorCount(), 0) << "the busy cursor ends with the error";
    EXPECT_FALSE(Hooks.BusyCursorShown());
}

// Infinity and NaN spellings fail the same conversion as any other text, leaving no readings.
TEST_F(CsvReadingWithCursor, InfinityAndNotANumberAreRefusedLikeAnyOtherText) {
    for (const char* text : {"1;inf", "NAN;1E-9", "2;-INF"}) {
        TPeaks peaks;
        const QString message = MessageOf([&] { peaks.LoadFromCSVString(QString::fromLatin1(text)); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("LocalStrToFloat failed for ")))
            << message.toStdString();
        EXPECT_EQ(peaks.Count(), 0) << text;
    }
    EXPECT_EQ(BusyCursorCount(), 0);
}

// CR, LF and CR LF all end lines and empty lines are skipped. Blanks around fields are trimmed and
// columns past the second are ignored. The kind follows the readings, while one reading or none
// leaves skUnknown.
TEST(CsvReading, LinesBlanksColumnsAndKinds) {
    TFormatSettings settings = SemicolonAndComma();
    LocalFormatScope local(settings);
    struct {
        const char* What;
        const char* Text;
        int Count;
        double LastMass;
        double LastIntensity;
        TStudyKind Kind;
    } const cases[] = {
        {"CR, LF and CR LF breaks, empty lines", "10,0;1\r\r\n\n10,1;2\r10,2;3\n", 3, 10.2, 3, skAnalogue},
        {"blanks around the fields and extra columns", "  2 ; 1,5 ; x ; y  \n 18 ;2", 2, 18, 2, skMIM},
        {"one reading keeps the kind", "5;1", 1, 5, 1, skUnknown},
        {"nothing", "\r\n\r\n", 0, 0, 0, skUnknown},
    };
    for (const auto& c : cases) {
        TPeaks peaks;
        peaks.LoadFromCSVString(QString::fromLatin1(c.Text));
        ASSERT_EQ(peaks.Count(), c.Count) << c.What;
        EXPECT_EQ(peaks.Kind(), c.Kind) << c.What;
        if (c.Count > 0) {
            EXPECT_DOUBLE_EQ(peaks.GetItem(c.Count - 1)->Mass(), c.LastMass) << c.What;
            EXPECT_DOUBLE_EQ(peaks.GetItem(c.Count - 1)->Intensity(), c.LastIntensity) << c.What;
        }
    }
}

// Setting a time kind before loading makes the first field be read as local date-time text, which
// round-trips 43831.25.
TEST(CsvReading, TimeKindsReadLocalDateTimes) {
    LocalFormatScope local(SemicolonAndPoint());
    TPeaks peaks;
    peaks.SetKind(skTrends);
    peaks.LoadFromCSVString(DateTimeToStr(43831.25, LocalFormat()) + QStringLiteral(";1E-9"));
    ASSERT_EQ(peaks.Count(), 1);
    EXPECT_DOUBLE_EQ(peaks.GetItem(0)->Mass(), 43831.25);
}

// A missing file leaves no readings and throws nothing, since a throw here would fail the test.
TEST(CsvReading, FromAFileAndAMissingFile) {
    LocalFormatScope local(SemicolonAndPoint());
    TTempFolder folder;
    const QString file = folder.Path(QStringLiteral("virtualscan.csv"));
    testsupport::WriteFileBytes(file, "1.0;1E-12\r\n1.1;2E-12\r\n1.2;3E-12\r\n");
    TPeaks peaks;
    peaks.LoadFromCSV(file);
    EXPECT_EQ(peaks.Count(), 3);
    EXPECT_EQ(peaks.Kind(), skAnalogue);
    peaks.LoadFromCSV(folder.Path(QStringLiteral("absent.csv")));
    EXPECT_EQ(peaks.Count(), 0);
}

// csvLine(i, true) uses the local format and false the transport format. SaveToCSV writes the
// local form with CR LF.
TEST(CsvLines, WriteAndReadBackThroughAFile) {
    LocalFormatScope local(SemicolonAndComma());
    TPeaks peaks;
    peaks.Add(1.5, 2.5e-9);
    EXPECT_EQ(peaks.csvLine(0, true), QStringLiteral("\"1,500\";\"2,5E-9\""));
    EXPECT_EQ(peaks.csvLine(0, false), QStringLiteral("\"1.500\",\"2.5E-9\""));
    TTempFolder folder;
    const QString file = folder.Path(QStringLiteral("peaks.csv"));
    peaks.SaveToCSV(file);
    EXPECT_EQ(FileBytes(file), QByteArray("\"1,500\";\"2,5E-9\"\r\n"));
}

}  // namespace
