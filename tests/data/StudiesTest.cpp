// Scans and studies: what a scan takes from its study, titles, Clear, the drawing choices a chart
// asks of a study, and the default global events.
#include "data/Studies.h"

#include <gtest/gtest.h>

#include "data/GlobalEvents.h"
#include "foundation/DateTimeText.h"
#include "foundation/FormatSettings.h"
#include "tests/data/StudyTestSupport.h"

namespace {

// AddScan copies the study's title, date and kind into the new scan at that moment. A missing
// title falls back to the date formatted with LocalFormat, and with neither the scan is titled
// Untitled; GetItemText(0, 0) shows the same title.
TEST(Study, AScanTakesTheStudysTitleDateAndKind) {
    struct {
        const char* What;
        QString StudyTitle;
        TDateTime Date;
        QString ScanTitle;
    } const cases[] = {
        {"a study title", QStringLiteral("Leak check"), 45000.25, QStringLiteral("Leak check")},
        {"no title but a date", QString(), 45000.25, DateTimeToStr(45000.25, LocalFormat())},
        {"neither", QString(), 0, QStringLiteral("Untitled")},
    };
    for (const auto& c : cases) {
        TStudy study;
        study.SetTitle(c.StudyTitle);
        study.SetDateTime(c.Date);
        study.SetKind(skHistogram);
        TScannedData* scan = study.AddScan();
        EXPECT_EQ(scan->Title(), c.ScanTitle) << c.What;
        EXPECT_EQ(study.GetItemText(0, 0), c.ScanTitle) << c.What;
        EXPECT_EQ(scan->ScanSettings.DateTime, c.Date) << c.What;
        EXPECT_EQ(scan->Kind(), skHistogram) << c.What;
        // The new scan's assumed gases draw on a library of the same size as the global
        // GasLibrary.
        EXPECT_EQ(scan->AssumedGasses()->Library().Count(), GasLibrary().Count()) << c.What;
        study.SetKind(skTrends);
        EXPECT_EQ(scan->Kind(), skHistogram) << c.What << ": a later kind leaves added scans alone";
    }
}

// A scan built on its own, or through TScans::AddScan, has no study to copy from, so it keeps the
// default title, is marked for export and has its whole composition unknown at 100.
TEST(Study, ANewScanIsMarkedAndTitledScannedData) {
    TScannedData scan;
    EXPECT_EQ(scan.Title(), QStringLiteral("Scanned Data"));
    EXPECT_TRUE(scan.MarkedForExport);
    EXPECT_EQ(scan.Composition()->Unknown, 100);
    EXPECT_EQ(scan.AssumedGasses()->Count(), 0);
    EXPECT_EQ(&scan.AssumedGasses()->Library(), &GasLibrary()) << "no library of its own";

    TGasses own(true);
    TScans scans;
    TScannedData* fromScans = scans.AddScan();
    EXPECT_EQ(fromScans->Title(), QStringLiteral("Scanned Data"));
    EXPECT_EQ(scans.GetItem(0), fromScans);
    // A scan given its own TGasses uses that list as the library behind its excluded gases instead
    // of the global one.
    TScannedData withOwnLibrary(&own);
    EXPECT_EQ(&withOwnLibrary.ExcludedGasses()->Library(), &own);
}

// FillRichStudy sets the date, originator and notes checked below; Clear resets scans, title,
// owner, origin and kind but leaves those three.
TEST(Study, ClearKeepsTheDateTheOriginatorAndTheNotes) {
    TStudy study;
    studytest::FillRichStudy(study);
    study.Owner = QStringLiteral("owner");
    study.Origin = QStringLiteral("origin");
    study.Clear();
    EXPECT_EQ(study.Count(), 0);
    EXPECT_EQ(study.Title(), QString());
    EXPECT_EQ(study.Owner, QString());
    EXPECT_EQ(study.Origin, QString());
    EXPECT_EQ(study.Kind(), skUnknown);
    EXPECT_EQ(study.DateTime(), 45123.5);
    EXPECT_EQ(study.UserFullName, QStringLiteral("Dr. Ö. Example"));
    EXPECT_EQ(study.Notes, QStringLiteral("line one\r\nline two"));
}

// PlotTag changes tag 257 by kind: skAnalogue gives 260, both trends kinds give 768, the rest keep
// 257; tag 1024 passes through unchanged even for skAnalogue. Only skLibraryTrends and skMIM plot
// labelled bars.
TEST(Study, DrawingChoices) {
    struct {
        TStudyKind Kind;
        int Tag;
        int Expected;
        bool LabelledBars;
    } const cases[] = {
        {skAnalogue, 257, 260, false},   {skTrends, 257, 768, false},    {skLibraryTrends, 257, 768, true},
        {skUnknown, 257, 257, false},    {skHistogram, 257, 257, false}, {skMIM, 257, 257, true},
        {skAnalogue, 1024, 1024, false},
    };
    for (const auto& c : cases) {
        TStudy study;
        study.SetKind(c.Kind);
        EXPECT_EQ(study.PlotTag(c.Tag), c.Expected) << c.Kind << " " << c.Tag;
        EXPECT_EQ(study.PlotsLabelledBars(), c.LabelledBars) << c.Kind;
    }
    EXPECT_EQ(TStudy::kMaxPlottedScans, 20);
}

// Entries stay sorted by amount, largest first, and a gas added twice is merged: amounts add,
// MaxAmount keeps the first amount added, and confidence is averaged by amount, here (1*10 +
// 0.4*25) / 35 = 20/35. Unknown is 100 minus all amounts, 100 - 85 = 15.
TEST(Composition, EntriesStaySortedAndMergeByGas) {
    TGas a(QStringLiteral("A"));
    TGas b(QStringLiteral("B"));
    TGas c(QStringLiteral("C"));
    TGassesComposition composition;
    composition.AddIngredient(&a, 10, 1);
    composition.AddIngredient(&b, 30, 0.5);
    composition.AddIngredient(&c, 20, 0.2);
    composition.AddIngredient(&a, 25, 0.4);  // A: 35, confidence (1*10 + 25*0.4) / 35
    ASSERT_EQ(composition.Count(), 3);
    EXPECT_EQ(composition.Items(0)->Gas, &a);
    EXPECT_DOUBLE_EQ(composition.Items(0)->Amount, 35);
    EXPECT_DOUBLE_EQ(composition.Items(0)->MaxAmount, 10);
    EXPECT_DOUBLE_EQ(composition.Items(0)->Confidence, 20.0 / 35);
    EXPECT_EQ(composition.Items(1)->Gas, &b);
    EXPECT_EQ(composition.Items(2)->Gas, &c);
    EXPECT_DOUBLE_EQ(composition.Unknown, 100 - 85);

    composition.AddIngredient(&b, -30, 1);  // cancels out: no weight to average by
    EXPECT_DOUBLE_EQ(composition.IngredientOf(&b)->Amount, 0);
    EXPECT_DOUBLE_EQ(composition.IngredientOf(&b)->Confidence, 0.5);
    // B falls to 0 and so sorts after C at 20.
    EXPECT_EQ(composition.Items(2)->Gas, &b);

    // Clear empties the list and restores Unknown to 100.
    composition.Clear();
    EXPECT_EQ(composition.Count(), 0);
    EXPECT_EQ(composition.Unknown, 100);
}

// The default hooks change nothing: the date query returns false and leaves start as it was, and
// the progress calls return without effect.
TEST(GlobalEvents, DefaultHooksDoNothing) {
    TCustomGlobalEvents events;
    TDateTime start = 123.5;
    EXPECT_FALSE(events.DateTimeQueryDialog(QStringLiteral("Start"), start));
    EXPECT_EQ(start, 123.5);
    events.SetMainProgress(QStringLiteral("x"), 0.5);
    events.FinishProgress();

    // No global events are installed by default; SetGlobalEvents takes the object over and
    // GlobalEvents returns that same pointer until null replaces it.
    EXPECT_EQ(GlobalEvents(), nullptr);
    auto installed = std::make_unique<TCustomGlobalEvents>();
    TCustomGlobalEvents* raw = installed.get();
    SetGlobalEvents(std::move(installed));
    EXPECT_EQ(GlobalEvents(), raw);
    SetGlobalEvents(nullptr);
    EXPECT_EQ(GlobalEvents(), nullptr);
}

}  // namespace
