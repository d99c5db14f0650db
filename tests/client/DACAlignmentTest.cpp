// The DAC alignment's text form in both directions: the segments a text yields, faults that
// empty one segment only, and the mass adjustment applied when the text is formed.
#include "alignment/DACAlignment.h"

#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "tests/client/CaseNames.h"

namespace {

// One alignment point: a mass with its RF and DC DAC values.
struct Point {
    double mass;
    double rf;
    double dc;
};

// Zips the segment's three parallel lists into points, after checking that the lists have equal
// lengths.
std::vector<Point> PointsOf(const TDacAlignmentSegment& segment) {
    EXPECT_EQ(segment.Masses.Count(), segment.RFDACs.Count());
    EXPECT_EQ(segment.Masses.Count(), segment.DCDACs.Count());
    std::vector<Point> points;
    for (int i = 0; i < segment.Count(); ++i)
        points.push_back({segment.Masses.Items(i), segment.RFDACs.Items(i), segment.DCDACs.Items(i)});
    return points;
}

// ASSERT_EQ returns only from this helper, so a size mismatch skips the point checks but not the
// caller's check of the other segment.
void ExpectPoints(const std::vector<Point>& expected, const TDacAlignmentSegment& segment) {
    const std::vector<Point> actual = PointsOf(segment);
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_DOUBLE_EQ(expected[i].mass, actual[i].mass);
        EXPECT_DOUBLE_EQ(expected[i].rf, actual[i].rf);
        EXPECT_DOUBLE_EQ(expected[i].dc, actual[i].dc);
    }
}

struct ParseCase {
    const char* name;
    const char* text;
    std::vector<Point> low;
    std::vector<Point> full;
};

// Lets gtest show a case by its name.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

// A segment with any bad line, such as a decimal comma, too few numbers or a leading word, is left
// empty while the other segment still fills. A fourth number and trailing words are ignored. The
// separator may sit inside a line, and a second separator spoils the full part.
const ParseCase kParseCases[] = {
    {"one line without separator", "10 100 50", {{10, 100, 50}}, {}},
    {"both segments",
     "1 100 50\r\n10\t1000\t500\r\n===\r\n2 200 60\r\n",
     {{1, 100, 50}, {10, 1000, 500}},
     {{2, 200, 60}}},
    {"decimal comma empties only its segment", "10 100 50\r\n===\r\n12,5 100 50", {{10, 100, 50}}, {}},
    {"fault in the low part leaves the full part", "1 2\r\n===\r\n3 4 5", {}, {{3, 4, 5}}},
    {"only a full part", "===\r\n1 100 50\r\n10 1000 500", {}, {{1, 100, 50}, {10, 1000, 500}}},
    {"fourth number ignored", "1 2 3 4", {{1, 2, 3}}, {}},
    {"empty and blank lines skipped, blanks and tabs alike",
     "\r\n1\t2  3\r\n\r\n   \r\n\t4 \t5 6 trailing words\n",
     {{1, 2, 3}, {4, 5, 6}},
     {}},
    {"exponents and signs", "1.5e2 -2 +3.25", {{150, -2, 3.25}}, {}},
    {"a word empties the segment", "1 2 3\r\nmass 2 3", {}, {}},
    {"a further separator ends up in the full part",
     "1 2 3\r\n===\r\n3 4 5\r\n===\r\n6 7 8",
     {{1, 2, 3}},
     {}},
    {"separator inside a line", "1 2 3 ===4 5 6", {{1, 2, 3}}, {{4, 5, 6}}},
    {"empty text", "", {}, {}},
};

class DACAlignmentParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(DACAlignmentParse, FillsEachSegmentOnItsOwn) {
    const ParseCase& c = GetParam();
    TDACAlignment alignment;
    // Points already there are always replaced.
    alignment.SetAsString(QStringLiteral("99 99 99\r\n===\r\n98 98 98"));
    alignment.SetAsString(QString::fromUtf8(c.text));
    {
        SCOPED_TRACE("Low");
        ExpectPoints(c.low, alignment.Low);
    }
    {
        SCOPED_TRACE("Full");
        ExpectPoints(c.full, alignment.Full);
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, DACAlignmentParse, ::testing::ValuesIn(kParseCases), casenames::ByName());

struct FormCase {
    const char* name;
    std::vector<Point> low;
    TSorellMassAdjustment lowAdjust;
    std::vector<Point> full;
    TSorellMassAdjustment fullAdjust;
    const char* text;
};

void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

// Formed numbers have two decimals and tab separators, and each line ends in CR LF; a blank line
// comes before the separator. The low adjustment {1.01, -0.2} maps mass 28 to 28*1.01-0.2 = 28.08.
// A k of 0 leaves the mass as stored. In the last case 44.9876*2+1 = 90.9752 prints as 90.98.
const FormCase kFormCases[] = {
    {"both segments empty", {}, {}, {}, {}, "\r\n===\r\n"},
    {"one low point", {{10, 100, 50}}, {}, {}, {}, "10.00\t100.00\t50.00\r\n\r\n===\r\n"},
    {"adjusted mass, DAC values as stored",
     {{28, 1000, 300}},
     {1.01, -0.2},
     {{28, 1000, 300}},
     {},
     "28.08\t1000.00\t300.00\r\n\r\n===\r\n28.00\t1000.00\t300.00\r\n"},
    {"k of 0 ignores d", {{28, 1, 2}}, {0, 5}, {}, {}, "28.00\t1.00\t2.00\r\n\r\n===\r\n"},
    {"two decimals, points in list order",
     {},
     {},
     {{44.9876, 12345.678, -3.004}, {2, 0.125, 1e5}},
     {2, 1},
     "\r\n===\r\n90.98\t12345.68\t-3.00\r\n5.00\t0.13\t100000.00\r\n"},
};

class DACAlignmentForm : public ::testing::TestWithParam<FormCase> {};

TEST_P(DACAlignmentForm, WritesLowThenSeparatorThenFull) {
    const FormCase& c = GetParam();
    TDACAlignment alignment;
    for (const Point& p : c.low)
        alignment.Low.AddPoint(p.mass, p.rf, p.dc);
    for (const Point& p : c.full)
        alignment.Full.AddPoint(p.mass, p.rf, p.dc);
    alignment.Low.SorellMassAdjustment = c.lowAdjust;
    alignment.Full.SorellMassAdjustment = c.fullAdjust;
    EXPECT_EQ(QString::fromUtf8(c.text), alignment.AsString());
}

INSTANTIATE_TEST_SUITE_P(Texts, DACAlignmentForm, ::testing::ValuesIn(kFormCases), casenames::ByName());

TEST(DACAlignment, FormedTextReadsBackToThePointsRoundedToTwoDecimals) {
    TDACAlignment alignment;
    alignment.SetAsString(
        QStringLiteral("1.004 100.5 50.25\r\n4 400 200\r\n===\r\n2 2000.126 600\r\n50 30000 9000"));
    alignment.Low.SorellMassAdjustment = {1.5, 3};  // applied when formed, never stored
    // With {1.5, 3} the formed masses are 1.004*1.5+3 = 4.506, printed as 4.51, and 4*1.5+3 =
    // 9.00. The stored points stay unchanged.
    const QString adjusted = alignment.AsString();
    ExpectPoints({{1.004, 100.5, 50.25}, {4, 400, 200}}, alignment.Low);

    alignment.Low.SorellMassAdjustment = {};
    TDACAlignment copy;
    // Read back, the values are rounded to two decimals: 1.004 becomes 1.0 and 2000.126 becomes
    // 2000.13. Forming the copy again therefore gives the same text.
    copy.SetAsString(alignment.AsString());
    ExpectPoints({{1.0, 100.5, 50.25}, {4, 400, 200}}, copy.Low);
    ExpectPoints({{2, 2000.13, 600}, {50, 30000, 9000}}, copy.Full);
    EXPECT_EQ(alignment.AsString(), copy.AsString());
    EXPECT_TRUE(adjusted.startsWith(QStringLiteral("4.51\t100.50\t50.25\r\n9.00\t400.00")));
}

}  // namespace
