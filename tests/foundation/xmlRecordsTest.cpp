/*
 * Checks StoreRecord and RestoreRecord, which copy the fields of a raw record in memory to and
 * from one child node each, following a layout string. Each layout entry is a type letter followed
 * by the field's name; entries are separated by commas, semicolons, tabs or line breaks, and
 * unnamed entries are numbered. The offsets the letters add up to must equal the given record
 * size, with C++ alignment unless packing is asked for. Otherwise the call raises before reading
 * or writing the record. Optional flags leave out zero, false and empty fields when storing, and
 * clear fields that have no child when restoring.
 */
#include <cstring>
#include <type_traits>

#include <gtest/gtest.h>

#include "foundation/xmlDocument.h"
#include "tests/support/Errors.h"
#include "tests/support/XmlDocuments.h"

namespace {

using testsupport::MessageOf;
using testsupport::TreeText;

// The layout of the scan settings record, with its C++ form.
struct TScanSettingsRecord {
    double DateTime;
    qint32 EffectiveGain;
    qint32 MassSettlingTime;
    qint32 GainSettlingTime;
    qint32 Gain;
    qint32 SampleRate;
    qint32 dspGain;
    qint32 dspDecimation;
    double SEMVoltage;
    bool SEM;
    bool AutoRange;
    quint8 Units;
};
// Standard layout keeps the fields at increasing offsets in declaration order, which is the order
// the layout string walks.
static_assert(std::is_standard_layout_v<TScanSettingsRecord>);

// There is one entry per field in declaration order; d, i, l and b stand for the struct's double,
// 32-bit integer, bool and byte fields.
const QString kScanSettingsLayout = QStringLiteral(
    "dDateTime,iEffectiveGain,iMassSettlingTime,iGainSettlingTime,iGain,iSampleRate,idspGain,idspDecimation,"
    "dSEMVoltage,lSEM,lAutoRange,bUnits");

bool operator==(const TScanSettingsRecord& a, const TScanSettingsRecord& b) {
    return a.DateTime == b.DateTime && a.EffectiveGain == b.EffectiveGain &&
           a.MassSettlingTime == b.MassSettlingTime && a.GainSettlingTime == b.GainSettlingTime &&
           a.Gain == b.Gain && a.SampleRate == b.SampleRate && a.dspGain == b.dspGain &&
           a.dspDecimation == b.dspDecimation && a.SEMVoltage == b.SEMVoltage && a.SEM == b.SEM &&
           a.AutoRange == b.AutoRange && a.Units == b.Units;
}

TScanSettingsRecord SampleSettings() {
    return {45000.5, 9, 20, 300, 10, 4, 2, 2000, 1250.5, true, false, 5};
}

TEST(xmlRecords, ScanSettingsRecordStoresOneChildPerFieldAndRestoresIt) {
    TxmlNode node;
    const TScanSettingsRecord stored = SampleSettings();
    // Each field becomes a child named after its entry. The byte Units is written padded to three
    // characters, which a load from a file trims.
    node.StoreRecord(&stored, kScanSettingsLayout, sizeof stored);
    EXPECT_EQ(TreeText(&node), QStringLiteral("=[DateTime=45000.5,EffectiveGain=9,MassSettlingTime=20,"
                                              "GainSettlingTime=300,Gain=10,SampleRate=4,dspGain=2,"
                                              "dspDecimation=2000,SEMVoltage=1250.5,SEM=true,AutoRange=false,"
                                              "Units=  5]"));

    // Through a file, where values come back trimmed.
    TxmlDocument document;
    document.Root()->Name = QStringLiteral("ScanSettings");
    // The layout is lowered here, so the children get lower-case names, and restoring with the
    // original layout still finds them ignoring case.
    document.Root()->StoreRecord(&stored, kScanSettingsLayout.toLower(), sizeof stored);
    TxmlDocument loaded;
    loaded.LoadFromBytes(document.SaveToBytes());
    TScanSettingsRecord restored{};
    loaded.Root()->RestoreRecord(&restored, kScanSettingsLayout, sizeof restored);
    EXPECT_TRUE(restored == stored);

    // Storing again updates the children instead of adding more.
    node.StoreRecord(&stored, kScanSettingsLayout, sizeof stored);
    // A second store matches the 12 existing children by name and updates them.
    EXPECT_EQ(node.Count(), 12);
}

TEST(xmlRecords, IgnoreDefaultsLeavesOutZeroFalseAndEmptyFields) {
    TScanSettingsRecord record{};
    record.Gain = 3;
    record.AutoRange = true;
    TxmlNode node;
    // The fourth argument leaves out fields that are zero, false or empty.
    node.StoreRecord(&record, kScanSettingsLayout, sizeof record, true);
    EXPECT_EQ(TreeText(&node), QStringLiteral("=[Gain=3,AutoRange=true]"));
}

TEST(xmlRecords, LayoutsThatDisagreeWithTheRecordAreRefusedBeforeItIsTouched) {
    // Offsets follow C++ alignment, and the end is rounded up to a multiple of 8.
    // dDateTime,iEffectiveGain ends at 8 + 4 = 12, reported as 16. An int DateTime moves
    // SEMVoltage to 32 and ends at 43, reported as 48. An extra double after 51 starts at 56 and
    // ends at 64.
    struct Case {
        QString layout;
        int size;
        QString storeMessage;
        QString restoreMessage;
    } cases[] = {
        {QStringLiteral("dDateTime,iEffectiveGain"), sizeof(TScanSettingsRecord),
         QStringLiteral("TxmlNode.StoreRecord error: offset 16 <> record size 56"),
         QStringLiteral("TxmlNode.RestoreRecord error: offset 16 <> record size 56")},
        {QString(kScanSettingsLayout).replace(QStringLiteral("dDateTime"), QStringLiteral("iDateTime")),
         sizeof(TScanSettingsRecord),
         QStringLiteral("TxmlNode.StoreRecord error: offset 48 <> record size 56"),
         QStringLiteral("TxmlNode.RestoreRecord error: offset 48 <> record size 56")},
        {kScanSettingsLayout + QStringLiteral(",dExtra"), sizeof(TScanSettingsRecord),
         QStringLiteral("TxmlNode.StoreRecord error: offset 64 <> record size 56"),
         QStringLiteral("TxmlNode.RestoreRecord error: offset 64 <> record size 56")},
        {QStringLiteral("dDateTime,xFoo"), 0, QStringLiteral("Unrecognized StoreRecord format: Foo"),
         QStringLiteral("Unrecognized RestoreRecord format: Foo")},
        {QStringLiteral("dDateTime;N"), 0, QStringLiteral("Unrecognized StoreRecord format: Field_2"),
         QStringLiteral("Unrecognized RestoreRecord format: Field_2")},
        {QStringLiteral("TName"), 0, QStringLiteral("Unrecognized StoreRecord format: Name"),
         QStringLiteral("Unrecognized RestoreRecord format: Name")},
    };
    for (const Case& c : cases) {
        TScanSettingsRecord record = SampleSettings();
        TxmlNode node;
        EXPECT_EQ(MessageOf([&] { node.StoreRecord(&record, c.layout, c.size); }), c.storeMessage);
        // A refused store adds no children.
        EXPECT_EQ(node.Count(), 0) << c.layout.toStdString();

        // A child is added so the restore has something it could read.
        node.CreateSubNode(QStringLiteral("DateTime"), QStringLiteral("1"));
        EXPECT_EQ(MessageOf([&] { node.RestoreRecord(&record, c.layout, c.size, true); }), c.restoreMessage);
        // The restore was asked to clear fields without a child, so an unchanged record shows the
        // call wrote nothing.
        EXPECT_TRUE(record == SampleSettings()) << c.layout.toStdString();
    }
}

#pragma pack(push, 1)
struct TPackedRecord {
    quint8 B;
    char C;
    quint16 W;
    qint32 I;
    double D;
    bool L;
    char T[8];  // a short string: length byte, then the characters
};
#pragma pack(pop)
// Without padding the fields take 1+1+2+4+8+1+8 = 25 bytes.
static_assert(sizeof(TPackedRecord) == 25);

TEST(xmlRecords, PackedRecordsUseEveryLetterWithoutAlignment) {
    TPackedRecord record{};
    record.B = 200;
    record.C = 'x';
    record.W = 65535;
    record.I = -123456;
    record.D = -0.25;
    record.L = true;
    std::memcpy(record.T,
                "\x02"
                "ab",
                3);
    // Entries here are split by tab, line break, semicolon and comma, and upper-case letters work
    // as well as lower-case ones; the spaces are removed before use.
    const QString layout = QStringLiteral("B Byte\tC Char\r\nw Word;i Int,D Double,l Bool,T8Short");

    TxmlNode node;
    // The fifth argument packs the fields with no alignment, so the offsets add up to exactly 25.
    node.StoreRecord(&record, QString(layout).remove(QLatin1Char(' ')), sizeof record, false, true);
    EXPECT_EQ(TreeText(&node),
              QStringLiteral("=[Byte=200,Char=x,Word=65535,Int=-123456,Double=-0.25,Bool=true,Short=ab]"));

    // Characters and short strings are not read back.
    TPackedRecord restored{};
    // C starts as q, so finding q afterwards shows the character was not read back.
    restored.C = 'q';
    node.RestoreRecord(&restored, QString(layout).remove(QLatin1Char(' ')), sizeof restored, false, true);
    EXPECT_EQ(restored.B, 200);
    EXPECT_EQ(restored.C, 'q');
    EXPECT_EQ(restored.W, 65535);
    EXPECT_EQ(restored.I, -123456);
    EXPECT_EQ(restored.D, -0.25);
    EXPECT_TRUE(restored.L);
    EXPECT_EQ(restored.T[0], 0);

    EXPECT_EQ(MessageOf([&] {
                  node.StoreRecord(&record, QStringLiteral("B,C,W,I,D,L,T8"), sizeof record, false, false);
              }),
              QStringLiteral("TxmlNode.StoreRecord error: offset 32 <> record size 25"));
}

struct TNamedRecord {
    qint32 Id;
    QString Name;
    double X;
};

TEST(xmlRecords, StringFieldsAreQStringSlotsAndMissingChildrenClearOnlyWhenAsked) {
    const QString layout = QStringLiteral("iId,sName,dX");
    // The s field holds a QString object inside the record, so the name with its µ is read and set
    // through that object.
    TNamedRecord record{7, QStringLiteral("Argon \u00b5"), 39.95};
    TxmlNode node;
    node.StoreRecord(&record, layout, sizeof record);
    EXPECT_EQ(TreeText(&node), QStringLiteral("=[Id=7,Name=Argon \u00b5,X=39.95]"));

    struct Case {
        bool clearMissing;
        TNamedRecord expected;
    } cases[] = {
        {false, {7, QStringLiteral("old"), 1.5}},
        {true, {7, QString(), 0}},
    };
    TxmlNode onlyId;
    // Only Id has a child, named ID; the lookup ignores case.
    onlyId.CreateSubNode(QStringLiteral("ID"), QStringLiteral("7"));
    for (const Case& c : cases) {
        TNamedRecord restored{0, QStringLiteral("old"), 1.5};
        // The fourth argument decides what happens to fields without a child: they stay as they
        // were when it is false, and are cleared to empty and 0 when it is true.
        onlyId.RestoreRecord(&restored, layout, sizeof restored, c.clearMissing);
        EXPECT_EQ(restored.Id, c.expected.Id) << c.clearMissing;
        EXPECT_EQ(restored.Name, c.expected.Name) << c.clearMissing;
        EXPECT_EQ(restored.X, c.expected.X) << c.clearMissing;
    }

    TNamedRecord restored{};
    node.RestoreRecord(&restored, layout, sizeof restored);
    EXPECT_EQ(restored.Name, record.Name);
    EXPECT_EQ(restored.X, 39.95);
}

TEST(xmlRecords, UnnamedFieldsAreNumberedFromOne) {
    const struct {
        qint32 a;
        quint16 b;
    } record{1, 2};
    TxmlNode node;
    // Unnamed entries take Field_ and their position counted from 1. i at 0 and w at 4 end at 6,
    // which rounds up to the record's 8 bytes.
    node.StoreRecord(&record, QStringLiteral("i,w"), sizeof record);
    EXPECT_EQ(TreeText(&node), QStringLiteral("=[Field_1=1,Field_2=2]"));
}

}  // namespace
