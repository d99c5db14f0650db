// The gain alignment text and the conversion of readings through it: which records a text
// yields, how a reading finds its entry, and the remembered match with its reference point.
#include "alignment/GainAlignment.h"

#include <memory>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "tests/client/CaseNames.h"

namespace {

struct Entry {
    quint16 sem;
    int gain;
    quint8 dsp;
    double multiplier;
    double offset;
};

// Copies every item in index order, 0 to Count()-1, into plain Entry values. The table's order is
// therefore part of each comparison, not just which records it holds.
std::vector<Entry> EntriesOf(const TGainAlignment& table) {
    std::vector<Entry> entries;
    for (int i = 0; i < table.Count(); ++i) {
        const TGainAlignmentItem* item = table.Items(i);
        entries.push_back({item->SEM, item->Gain, item->dspGain, item->Multiplier, item->Offset});
    }
    return entries;
}

// The sizes are checked first with ASSERT, which returns from this helper on a mismatch, so the
// loop never reads past the shorter list. Doubles are compared with EXPECT_DOUBLE_EQ, so a parsed
// "-2E-3" still matches -0.002. SCOPED_TRACE(i) tags each failure with the record's index.
void ExpectEntries(const std::vector<Entry>& expected, const TGainAlignment& table) {
    const std::vector<Entry> actual = EntriesOf(table);
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].sem, actual[i].sem);
        EXPECT_EQ(expected[i].gain, actual[i].gain);
        EXPECT_EQ(expected[i].dsp, actual[i].dsp);
        EXPECT_DOUBLE_EQ(expected[i].multiplier, actual[i].multiplier);
        EXPECT_DOUBLE_EQ(expected[i].offset, actual[i].offset);
    }
}

// accepted is the value SetAsString must return. entries is what the table must hold afterwards,
// even when the text is rejected: the records parsed before the fault stay.
struct ParseCase {
    const char* name;
    const char* text;
    bool accepted;
    std::vector<Entry> entries;
};

// Google Test calls this to print the parameter, so a failing case is reported by its name rather
// than as raw struct bytes.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

// Worked values from these cases. SEM voltages round half to even: 999.5 and 1000.5 both give
// 1000, and 1001.5 gives 1002. A DSP gain of 258 keeps 258 mod 256 = 2. Gain text that matches no
// known gain, including a different letter case, is stored as 4. A repeated key (SEM, gain, DSP)
// keeps its first index but takes the later multiplier and offset. A rejected text keeps the
// records before the fault, for example the F 10G record ahead of the decimal comma.
const ParseCase kParseCases[] = {
    {"empty text", "", false, {}},
    {"blanks only", " \t\r\n ", false, {}},
    {"lower-case t", "t 100M 2 2.0\t1.0", false, {}},
    {"other first letter", "X 100M 2 2.0\t1.0", false, {}},
    {"typical record", "T1000 100M 2 1.00000000E+000\t0.00000000E+000", true, {{1000, ag100M, 2, 1, 0}}},
    {"T alone is 1000 V", "T 100M 2 2.0\t1.0", true, {{1000, ag100M, 2, 2, 1}}},
    {"blank lines before the first record",
     "\r\n\r\n   \r\nT 100M 2 2.0\t1.0\r\n",
     true,
     {{1000, ag100M, 2, 2, 1}}},
    {"F is the SEM off", "F 10G 4 2.0\t0", true, {{0, ag10G, 4, 2, 0}}},
    {"any other SEM field is off after the first record",
     "T 1G 1 1 0\nX 100G 3 1 0",
     true,
     {{1000, ag1G, 1, 1, 0}, {0, ag100G, 3, 1, 0}}},
    {"SEM voltage rounded half to even",
     "T999.5 100M 1 1 0\nT1000.5 100M 2 1 0\nT1001.5 100M 3 1 0\nT1200.4 100M 4 1 0",
     true,
     {{1000, ag100M, 1, 1, 0}, {1000, ag100M, 2, 1, 0}, {1002, ag100M, 3, 1, 0}, {1200, ag100M, 4, 1, 0}}},
    {"records on one line follow directly",
     "T 100M 2 2.0 1.0 F 1G 3 1.5 -0.5",
     true,
     {{1000, ag100M, 2, 2, 1}, {0, ag1G, 3, 1.5, -0.5}}},
    {"empty lines between records are skipped",
     "T 100M 2 2 1\r\n\r\n \t \r\nF 1G 1 1 0\r\n",
     true,
     {{1000, ag100M, 2, 2, 1}, {0, ag1G, 1, 1, 0}}},
    {"tabs separate fields", "T1500\t100G\t3\t1.25\t-2E-3", true, {{1500, ag100G, 3, 1.25, -0.002}}},
    {"same key twice keeps the first place with the later values",
     "T 100M 2 2.0 1.0\r\nF 1G 1 1 0\r\nT 100M 2 3.0 4.0",
     true,
     {{1000, ag100M, 2, 3, 4}, {0, ag1G, 1, 1, 0}}},
    {"unknown gain text is stored as 4", "T 100K 2 2 1", true, {{1000, 4, 2, 2, 1}}},
    {"gain text is case-sensitive", "T 100m 2 2 1", true, {{1000, 4, 2, 2, 1}}},
    {"DSP gain keeps its low eight bits", "T 100M 258 2 1", true, {{1000, ag100M, 2, 2, 1}}},
    {"two blanks before the DSP gain end the parse",
     "T 100M 2 2.0 1.0\r\nT 1G  2 1.0 0.0\r\nT 10G 2 1 0",
     false,
     {{1000, ag100M, 2, 2, 1}}},
    {"missing offset", "T 100M 2 2.0", false, {}},
    {"missing DSP gain", "T 100M", false, {}},
    {"decimal comma in the multiplier", "F 10G 1 1 0\nT 100M 2 1,5 0", false, {{0, ag10G, 1, 1, 0}}},
    {"SEM field that is no number", "TF 100M 2 1 0", false, {}},
    {"two blanks between multiplier and offset", "T 100M 2 2.0  1.0", false, {}},
};

class GainAlignmentParse : public ::testing::TestWithParam<ParseCase> {};

// Each case checks two things after one SetAsString call: the accepted flag it returns, and the
// exact records that remain.
TEST_P(GainAlignmentParse, YieldsTheRecordsBeforeAnyFault) {
    const ParseCase& c = GetParam();
    TGainAlignment table;
    // A table that is not empty shows that every text replaces what was there.
    ASSERT_TRUE(table.SetAsString(QStringLiteral("T 100G 9 7 7")));
    // The starting entry "T 100G 9 7 7" is in no case's expected list. Any case that still shows
    // it would mean the text was merged rather than replacing the table, for accepted and rejected
    // texts alike.
    EXPECT_EQ(c.accepted, table.SetAsString(QString::fromUtf8(c.text)));
    ExpectEntries(c.entries, table);
}

// The fourth argument gives Google Test the name of each instance; the parameters are kParseCases
// in order.
INSTANTIATE_TEST_SUITE_P(Texts, GainAlignmentParse, ::testing::ValuesIn(kParseCases), casenames::ByName());

// One call to Align: the key to look up, the input value, and the result the table must return for
// it.
struct Reading {
    quint16 sem;
    TAmpGain gain;
    quint8 dsp;
    double value;
    double expected;
};

// The text is loaded once and the readings then run in order on the same table. Align remembers
// its previous match, so a later expectation can depend on the readings before it.
struct AlignCase {
    const char* name;
    const char* text;
    std::vector<Reading> readings;  // converted in this order on one table
};

void PrintTo(const AlignCase& c, std::ostream* os) {
    *os << c.name;
}

// Traces. With "T 100M 2 2.0 1.0", 5 becomes 5*2+1 = 11 at SEM 1000, 1500 or 0, but stays 5 for
// another gain or DSP gain. With T900 and T1100, SEM 1000 is 100 from both, so the first listed
// wins (1*2 = 2), while SEM 1001 is nearer T1100 (3). For the nearest-entry case, 1040 lies 160,
// 10, 40 and 50 away, so T1050 serves and gives 2. 980 picks T990 (4), and 2000 picks T1200 (1).
const AlignCase kAlignCases[] = {
    {"exact and nearest entry",
     "T 100M 2 2.0\t1.0",
     {{1000, ag100M, 2, 5, 11},
      {1500, ag100M, 2, 5, 11},
      {0, ag100M, 2, 5, 11},
      {1000, ag1G, 2, 5, 5},
      {1000, ag100M, 3, 5, 5}}},
    {"equal distance takes the entry listed first",
     "T900 100M 2 2 0\nT1100 100M 2 3 0",
     {{1000, ag100M, 2, 1, 2}, {1100, ag100M, 2, 1, 3}, {1000, ag100M, 2, 1, 2}, {1001, ag100M, 2, 1, 3}}},
    {"equal distance, other order", "T1100 100M 2 3 0\nT900 100M 2 2 0", {{1000, ag100M, 2, 1, 3}}},
    {"strictly nearer entry replaces the candidate",
     "T1200 1G 1 1 1\nT1050 1G 1 1 2\nT1000 1G 1 1 3\nT990 1G 1 1 4",
     {{1000, ag1G, 1, 0, 3}, {1040, ag1G, 1, 0, 2}, {980, ag1G, 1, 0, 4}, {2000, ag1G, 1, 0, 1}}},
    {"reference point right after loading is not corrected", "F 10G 4 2.0\t0", {{0, ag10G, 4, 5, 5}}},
    {"reference entry remembered from another SEM voltage serves the reference point",
     "F 10G 4 2.0\t0",
     {{1000, ag10G, 4, 5, 10}, {0, ag10G, 4, 5, 10}, {0, ag100G, 4, 5, 5}, {0, ag10G, 4, 5, 5}}},
    {"other keys near the reference point are corrected",
     "F 10G 4 2.0\t0\nF 10G 3 3 0",
     {{0, ag10G, 3, 1, 3}, {0, ag1G, 4, 1, 1}}},
    {"empty table passes readings unchanged", "", {{1000, ag100M, 2, 5, 5}, {0, ag10G, 4, 7, 7}}},
};

class GainAlignmentAlign : public ::testing::TestWithParam<AlignCase> {};

TEST_P(GainAlignmentAlign, ConvertsThroughTheServingEntry) {
    const AlignCase& c = GetParam();
    TGainAlignment table;
    // The return value is not checked because the empty text is rejected on purpose; it still
    // leaves an empty table for the readings.
    table.SetAsString(QString::fromUtf8(c.text));
    for (size_t i = 0; i < c.readings.size(); ++i) {
        const Reading& r = c.readings[i];
        SCOPED_TRACE(i);
        // An unmatched reading must come back unchanged. A matched one comes back as
        // value*multiplier+offset.
        EXPECT_DOUBLE_EQ(r.expected, table.Align(r.sem, r.gain, r.dsp, r.value));
    }
}

INSTANTIATE_TEST_SUITE_P(Readings, GainAlignmentAlign, ::testing::ValuesIn(kAlignCases), casenames::ByName());

TEST(GainAlignment, ReplacingTheTableForgetsTheRememberedEntry) {
    TGainAlignment table;
    ASSERT_TRUE(table.SetAsString(QStringLiteral("T 100M 2 2.0\t1.0")));
    // 5*2+1 = 11. This first match is also what fills PreviousAlignMatch, which the next check
    // relies on.
    EXPECT_DOUBLE_EQ(11, table.Align(1000, ag100M, 2, 5));
    ASSERT_NE(nullptr, table.PreviousAlignMatch);

    // The new table holds only a 1G entry, so the remembered 100M match must be cleared. The 100M
    // reading then passes through as 5.
    ASSERT_TRUE(table.SetAsString(QStringLiteral("T 1G 2 3.0\t0")));
    EXPECT_EQ(nullptr, table.PreviousAlignMatch);
    EXPECT_DOUBLE_EQ(5, table.Align(1000, ag100M, 2, 5));

    // A rejected text empties the table too.
    EXPECT_DOUBLE_EQ(15, table.Align(1000, ag1G, 2, 5));
    EXPECT_FALSE(table.SetAsString(QStringLiteral("garbage")));
    EXPECT_EQ(0, table.Count());
    // With no entries left, the same reading passes through as 5.
    EXPECT_DOUBLE_EQ(5, table.Align(1000, ag1G, 2, 5));
}

TEST(GainAlignment, DeletingAnEntryForgetsTheRememberedEntry) {
    TGainAlignment table;
    ASSERT_TRUE(table.SetAsString(QStringLiteral("T 100M 2 2 1\nT 1G 2 3 0")));
    EXPECT_DOUBLE_EQ(11, table.Align(1000, ag100M, 2, 5));
    table.Delete(1);  // not the remembered one: still forgotten
    EXPECT_EQ(nullptr, table.PreviousAlignMatch);
    // Entry 0 is still in the table, so a fresh search finds it again and gives 11.
    EXPECT_DOUBLE_EQ(11, table.Align(1000, ag100M, 2, 5));
    table.Delete(0);
    EXPECT_EQ(nullptr, table.PreviousAlignMatch);
    // Only the 1G entry remains, so the 100M reading is unmatched and stays 5.
    EXPECT_DOUBLE_EQ(5, table.Align(1000, ag100M, 2, 5));
}

TEST(GainAlignment, AddReplacesTheValuesOfAnExistingKeyInPlace) {
    TGainAlignment table;
    // Add returns the item it stored. A second Add with the same key must return the same pointer,
    // keep index 0, and take the new values 4 and -1.
    TGainAlignmentItem* first = table.Add(1000, ag100M, 2, 2, 1);
    table.Add(0, ag1G, 1, 1, 0);
    TGainAlignmentItem* again = table.Add(1000, ag100M, 2, 4, -1);
    EXPECT_EQ(first, again);
    EXPECT_EQ(0, table.IndexOf(again));
    ExpectEntries({{1000, ag100M, 2, 4, -1}, {0, ag1G, 1, 1, 0}}, table);
}

// A table that still refers to an entry another list has already freed must free the rest and
// end quietly: an error leaving a destructor would end the program.
TEST(GainAlignment, DestroyingATableWithAnEntryFreedElsewhereFreesTheRest) {
    auto table = std::make_unique<TGainAlignment>();
    table->Add(1000, ag100M, 2, 2, 1);
    TGainAlignment other;
    TGainAlignmentItem* shared = other.Add(0, ag1G, 1, 1, 0);
    // The cast calls the base list's Add, which stores the other table's item directly and skips
    // TGainAlignment::Add. The table then refers to an item it does not own.
    static_cast<TAdvancedList&>(*table).Add(shared);
    table->Add(0, ag10G, 1, 3, 0);
    // Deleting the item from the other table frees it. This table still counts three items, one of
    // them already freed.
    other.Delete(0);
    ASSERT_EQ(3, table->Count());
    EXPECT_NO_THROW(table.reset());
}

}  // namespace
