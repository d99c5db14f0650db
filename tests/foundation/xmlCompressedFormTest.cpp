/*
 * Tests the binary ("compressed") form of the XML document, writing with SaveToBytes(true) and
 * reading with LoadFromBytes(..., true). The stream is a signature followed by 16-bit codes. Code
 * 0 introduces a new element name followed by its name and value strings. A code n reuses the nth
 * name in UniqueNodeNames and is followed by the value. 0x8000 plus n closes the open element
 * named n. The expected streams are built from the testsupport helpers, and damaged streams must
 * give a set message while keeping the tree read so far.
 */
#include <gtest/gtest.h>

#include "foundation/xmlDocument.h"
#include "tests/support/Errors.h"
#include "tests/support/XmlDocuments.h"

namespace {

using testsupport::Integer;
using testsupport::kCompressedSignature;
using testsupport::MessageOf;
using testsupport::Narrow;
using testsupport::TreeText;
using testsupport::Wide;
using testsupport::Word;

// "Peaks" becomes name 1 and "Peak" name 2, so the second Peak is written as Word(2). "Blank" has
// no value and no children and is left out, even though SaveBlankNodes is set.
TEST(xmlCompressedForm, WritesEachNameOnceAndThenItsCode) {
    TxmlDocument document;
    document.Root()->Name = QStringLiteral("Peaks");
    document.Root()->CreateSubNode(QStringLiteral("Peak"), QStringLiteral("1"));
    document.Root()->CreateSubNode(QStringLiteral("Blank"));
    document.Root()->CreateSubNode(QStringLiteral("Peak"), QStringLiteral("2"));
    document.SaveBlankNodes = true;  // applies to the text form only

    const QByteArray expected =
        kCompressedSignature + Word(0) + Wide(QStringLiteral("Peaks")) + Wide(QString())  // root, new name 1
        + Word(0) + Wide(QStringLiteral("Peak")) + Wide(QStringLiteral("1"))              // new name 2
        + Word(0x8002)                                                                    // </Peak>
        + Word(2) + Wide(QStringLiteral("2"))                                             // Peak by its code
        + Word(0x8002) + Word(0x8001);
    EXPECT_EQ(document.SaveToBytes(true).toHex(' '), expected.toHex(' '));
    EXPECT_EQ(document.UniqueNodeNames, QStringList({"Peaks", "Peak"}));
}

TEST(xmlCompressedForm, StringsOf255UnitsOrMoreCarryA32BitLength) {
    // Lengths under 255 take one prefix byte. At 255 and above, a 0xFF byte is followed by a
    // 32-bit length.
    struct Case {
        int length;
        QByteArray prefix;
    } cases[] = {
        {1, "\x01"},
        {254, "\xFE"},
        {255, QByteArray("\xFF", 1) + Integer(255)},
        {70000, QByteArray("\xFF", 1) + Integer(70000)},
    };
    for (const Case& c : cases) {
        TxmlDocument document;
        document.Root()->Name = QStringLiteral("R");
        document.Root()->CreateSubNode(QStringLiteral("Long"), QString(c.length, QLatin1Char('v')));
        document.Root()->CreateSubNode(QStringLiteral("Keep"), QStringLiteral("k"));
        const QByteArray bytes = document.SaveToBytes(true);
        const QByteArray leadIn = Word(0) + Wide(QStringLiteral("Long"));
        // Finds the first "Long" element and reads the length prefix of its value right after the
        // name.
        const qsizetype at = bytes.indexOf(leadIn) + leadIn.size();
        EXPECT_EQ(bytes.mid(at, c.prefix.size()).toHex(), c.prefix.toHex()) << c.length;
    }
}

TEST(xmlCompressedForm, RoundTripsTreesWithAnyText) {
    TxmlDocument document;
    TxmlNode* root = document.Root();
    root->Name = QStringLiteral("Study");
    root->SetValue(QStringLiteral("v"));
    TxmlNode* scans = root->CreateSubNode(QStringLiteral("Scans"));
    for (int i = 0; i < 300; ++i) {
        // "scan" and "Scan" are kept as separate names, so name lookup is case-sensitive.
        TxmlNode* scan = scans->CreateSubNode(i % 2 ? QStringLiteral("Scan") : QStringLiteral("scan"));
        scan->CreateIntSubNode(QStringLiteral("Index"), i);
        // A text cut inside a surrogate pair must come back as it was.
        scan->CreateSubNode(QStringLiteral("Text"), QStringLiteral("<&> \u00b5 \U0001F600 \r\n") +
                                                        QString(i, QLatin1Char('x')) +
                                                        (i % 7 ? QString() : QString(QChar(0xD83D))));
    }
    TxmlDocument copy;
    copy.LoadFromBytes(document.SaveToBytes(true), true);
    // A stream written with the current signature is not read as narrow text.
    EXPECT_FALSE(copy.ANSIRead);
    EXPECT_EQ(TreeText(copy.Root()), TreeText(root));
    EXPECT_EQ(copy.UniqueNodeNames, QStringList({"Study", "Scans", "scan", "Index", "Text", "Scan"}));

    // The same tree must also survive the text form.
    copy.LoadFromString(document.AsString(true), true);
    EXPECT_EQ(TreeText(copy.Root()), TreeText(root));
}

TEST(xmlCompressedForm, ReadsOlderFilesWithUtf8Strings) {
    const QByteArray body = Word(0) + Narrow("Study") + Narrow("\xC2\xB5V")  //
                            + Word(0) + Narrow("Gas") + Narrow("N2")         //
                            + Word(0x8002) + Word(2) + Narrow("Ar") + Word(0x8002) + Word(0x8001);
    // Both the older header and the current signature, with narrow UTF-8 strings, set ANSIRead.
    const QByteArray streams[] = {
        Integer(0x0F0F0F0F) + body,
        kCompressedSignature + body,
    };
    for (const QByteArray& stream : streams) {
        TxmlDocument document;
        document.LoadFromBytes(stream, true);
        EXPECT_TRUE(document.ANSIRead);
        EXPECT_EQ(TreeText(document.Root()), QStringLiteral("Study=\u00b5V[Gas=N2,Gas=Ar]"));
    }

    TxmlDocument latin1;
    // A byte that is not valid UTF-8 becomes one replacement character, and the rest of the value
    // still decodes.
    latin1.LoadFromBytes(Integer(0x0F0F0F0F) + Word(0) + Narrow("Root") + Narrow("\xB5V") + Word(0x8001), true);
    EXPECT_EQ(TreeText(latin1.Root()), QStringLiteral("Root=\uFFFDV")) << "an undecodable byte costs one character";
}

TEST(xmlCompressedForm, DamagedStreamsGiveClearErrorsAndKeepWhatWasRead) {
    // A complete root element, "Root" with value "r", for the cases that are damaged after it.
    const QByteArray root =
        kCompressedSignature + Word(0) + Wide(QStringLiteral("Root")) + Wide(QStringLiteral("r"));
    QByteArray deep =
        kCompressedSignature + Word(0) + Wide(QStringLiteral("Root")) + Wide(QStringLiteral("x"));
    // Each Word(1) opens another element named like the root inside the previous one, giving 1001
    // nested levels.
    for (int i = 1; i < 1001; ++i)
        deep += Word(1) + Wide(QStringLiteral("x"));
    const QString notCompressed = QStringLiteral("Not a compressed XML file!");
    const QString stringEof = QStringLiteral("Unable to execute \"StreamReadString\", stream EOF!");
    const QString integerEof = QStringLiteral("Unable to execute \"StreamReadInteger\", stream EOF!");
    struct Case {
        const char* what;
        QByteArray bytes;
        QString message;
        QString tree;
    } cases[] = {
        {"shorter than the signature", kCompressedSignature.left(15), notCompressed, QStringLiteral("=")},
        {"wrong signature", QByteArray(kCompressedSignature).replace(4, 1, "\x53") + Word(0), notCompressed,
         QStringLiteral("=")},
        {"text form", "<?xml version=\"1.0\"?><a>1</a>", notCompressed, QStringLiteral("=")},
        {"string longer than the data", kCompressedSignature + Word(0) + "\xFF" + Integer(0xFFFFFFF0) + "abc",
         stringEof, QStringLiteral("=")},
        {"value longer than the data",
         kCompressedSignature + Word(0) + Wide(QStringLiteral("Root")) + "\x10" + "ab", stringEof,
         QStringLiteral("Root=")},
        {"long length cut off", kCompressedSignature + Word(0) + "\xFF\x01\x00", stringEof,
         QStringLiteral("=")},
        {"code cut off", root + "\x01", integerEof, QStringLiteral("Root=r")},
        {"child value longer than the data", root + Word(0) + Wide(QStringLiteral("Item")) + "\x10" + "ab",
         stringEof, QStringLiteral("Root=r[Item=]")},
        {"name code beyond the table",
         root + Word(0) + Wide(QStringLiteral("Item")) + Wide(QString()) + Word(3),
         QStringLiteral("Unknown element name code 3 in compressed XML file at byte 42!"),
         QStringLiteral("Root=r[Item=]")},
        {"closing code beyond the table", root + Word(0x8009),
         QStringLiteral("Unknown element name code 9 in compressed XML file at byte 30!"),
         QStringLiteral("Root=r")},
        {"closing the wrong element",
         root + Word(0) + Wide(QStringLiteral("Item")) + Wide(QString()) + Word(0x8001),
         QStringLiteral("Expected /item but found /Root!"), QStringLiteral("Root=r[Item=]")},
        {"closing code in place of the root", kCompressedSignature + Word(0x8001),
         QStringLiteral("Expected an element but found closing code 32769 at byte 16!"), QStringLiteral("=")},
        {"nesting deeper than 1000", deep, QStringLiteral("XML elements nested deeper than 1000 levels!"),
         QString()},
    };
    // A null expected tree skips the tree check. "=" is an empty root, meaning nothing was read.
    for (const Case& c : cases) {
        TxmlDocument document;
        EXPECT_EQ(MessageOf([&] { document.LoadFromBytes(c.bytes, true); }), c.message) << c.what;
        if (!c.tree.isNull()) {
            EXPECT_EQ(TreeText(document.Root()), c.tree) << c.what;
        }
    }
}

TEST(xmlCompressedForm, NameCodesRunOutAfter32767DifferentNames) {
    TxmlDocument document;
    document.Root()->Name = QStringLiteral("R");
    // The root "R" plus 32766 other names fill every code up to 0x7FFF.
    for (int i = 1; i < 0x7FFF; ++i)
        document.Root()->CreateSubNode(QStringLiteral("N%1").arg(i), QStringLiteral("v"));
    EXPECT_EQ(MessageOf([&] { document.SaveToBytes(true); }), testsupport::kNothingRaised);
    EXPECT_EQ(document.UniqueNodeNames.size(), 0x7FFF);

    // A 32768th name has no code left, so saving throws, and the name table stays as far as it was
    // written.
    document.Root()->CreateSubNode(QStringLiteral("OneTooMany"), QStringLiteral("v"));
    EXPECT_EQ(MessageOf([&] { document.SaveToBytes(true); }),
              QStringLiteral("Too many different element names for a compressed XML file (at most 32767)!"));
    EXPECT_EQ(document.UniqueNodeNames.size(), 0x7FFF) << "the table as far as it was written";
}

TEST(xmlCompressedForm, ADocumentWithoutARootIsTheSignatureAlone) {
    TxmlDocument document;
    // A root without value or children is left out, so only the signature is written. Loading that
    // gives an empty root.
    document.Root()->Name = QStringLiteral("Blank");  // no value, no children: left out
    EXPECT_EQ(document.SaveToBytes(true), kCompressedSignature);
    TxmlDocument loaded;
    loaded.LoadFromBytes(kCompressedSignature, true);
    EXPECT_EQ(TreeText(loaded.Root()), QStringLiteral("="));
}

TEST(xmlCompressedForm, EndOfDataBetweenElementsEndsThemWithoutError) {
    // The data stops after the open Item element with no closing codes. Both open elements are
    // then ended without an error.
    const QByteArray bytes = kCompressedSignature + Word(0) + Wide(QStringLiteral("Root")) + Wide(QString()) +
                             Word(0) + Wide(QStringLiteral("Item")) + Wide(QStringLiteral("1"));
    TxmlDocument document;
    document.LoadFromBytes(bytes, true);
    EXPECT_EQ(TreeText(document.Root()), QStringLiteral("Root=[Item=1]"));
}

}  // namespace
