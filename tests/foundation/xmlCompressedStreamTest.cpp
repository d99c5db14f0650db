// The element-by-element reader and writer of the compressed form, through which the document
// loads and saves it: element calls give the bytes of the document's save, the tokens give the
// document's tree, and damage gives the same errors either way.
#include "foundation/xmlCompressedStream.h"

#include <functional>

#include <gtest/gtest.h>

#include "foundation/xmlDocument.h"
#include "tests/support/Bytes.h"
#include "tests/support/Errors.h"
#include "tests/support/XmlDocuments.h"

namespace {

using testsupport::kCompressedSignature;
using testsupport::MessageOf;
using testsupport::TreeText;
using testsupport::Wide;
using testsupport::Word;

// Trees that exercise the rules for leaving elements out.
using TTreeBuilder = std::function<void(TxmlNode& root)>;

// One named tree shape. Build only adds children to a root the caller has already named, so the
// document can save each case and the writer can replay it.
struct TTreeCase {
    const char* What;
    TTreeBuilder Build;
};

// Each case runs through both the writer test and the reader test below, so a tree added here is
// checked for its bytes and for the tree read back.
const TTreeCase kTrees[] = {
    {"leaves and a reused name",
     [](TxmlNode& r) {
         r.CreateSubNode("Peak", "1");
         r.CreateSubNode("Peak", "2");
         r.CreateSubNode("peak", "3");  // the table is case-sensitive
     }},
    {"an empty leaf is left out, its parent is written",
     [](TxmlNode& r) {
         TxmlNode* list = r.CreateSubNode("List");
         list->CreateSubNode("Empty");
     }},
    {"an empty element without children is left out",
     [](TxmlNode& r) {
         r.CreateSubNode("Before", "b");
         r.CreateSubNode("Nothing");
         r.CreateSubNode("After", "a");
     }},
    {"a chain of empty elements ending in a value",
     [](TxmlNode& r) {
         // Only D holds a value. A, B and C carry none, so whether they are written depends on
         // what lies under them.
         r.CreateSubNode("A")->CreateSubNode("B")->CreateSubNode("C")->CreateSubNode("D", "deep");
     }},
    {"a parent whose value is set and whose children are empty",
     [](TxmlNode& r) {
         // Parent keeps its own value while both of its children are empty leaves.
         TxmlNode* p = r.CreateSubNode("Parent", "v");
         p->CreateSubNode("E1");
         p->CreateSubNode("E2");
     }},
    {"long and non-ASCII texts",
     [](TxmlNode& r) {
         // 300 characters is a count that does not fit in one byte. The second pair puts non-ASCII
         // text in a name as well as in a value.
         r.CreateSubNode("Long", QString(300, QLatin1Char('x')));
         r.CreateSubNode(QStringLiteral("Änderung"), QStringLiteral("µ-Ω ✓"));
     }},
    {"an empty root", [](TxmlNode&) {}},
};

// Replays a tree through the writer's element calls, as a streaming producer would make them.
void Replay(TxmlCompressedWriter& writer, const TxmlNode& node) {
    // A handle is asked for on every visit, also for names met before. The writer must give a
    // repeated name the same code, or the bytes cannot match the document's save.
    const int handle = writer.NameHandle(node.Name);
    // A node without children becomes one leaf call. A node with children opens, recurses into
    // each child in order and closes, so every BeginElement is paired with one EndElement.
    if (node.Count() == 0) {
        writer.LeafElement(handle, node.GetValue());
        return;
    }
    writer.BeginElement(handle, node.GetValue());
    for (int i = 0; i < node.Count(); ++i)
        Replay(writer, *node.GetItem(i));
    writer.EndElement();
}

// What a writer puts out for the element calls of `write`.
QByteArray Written(const std::function<void(TxmlCompressedWriter&)>& write) {
    // Finish is called inside the write action, after the caller's element calls, so the bytes are
    // taken only once the writer is done.
    return testsupport::Written([&](QIODevice& device) {
        TxmlCompressedWriter writer(device);
        write(writer);
        writer.Finish();
    });
}

TEST(xmlCompressedStream, WritesTheBytesOfTheDocumentWriter) {
    for (const TTreeCase& c : kTrees) {
        TxmlDocument document;
        document.Root()->Name = QStringLiteral("Root");
        c.Build(*document.Root());
        // The document's own compressed save is the reference that both ways of writing must
        // reproduce byte for byte.
        const QByteArray expected = document.SaveToBytes(true);
        // Comparing hex text rather than raw bytes makes a failure show where the two outputs
        // part.
        EXPECT_EQ(Written([&](TxmlCompressedWriter& w) { Replay(w, *document.Root()); }).toHex(' '),
                  expected.toHex(' '))
            << c.What << " (element calls)";
        // WriteNode takes the whole tree in one call and must leave out the same empty elements as
        // the replay does.
        EXPECT_EQ(Written([&](TxmlCompressedWriter& w) { w.WriteNode(*document.Root()); }).toHex(' '),
                  expected.toHex(' '))
            << c.What << " (whole nodes)";
    }
}

TEST(xmlCompressedStream, AsciiLeavesMatchTextLeaves) {
    const QByteArray ascii = Written([](TxmlCompressedWriter& w) {
        const int root = w.NameHandle("R");
        const int mass = w.NameHandle("Mass");
        w.BeginElement(root);
        // Mass is used three times with one handle. The ASCII calls take bytes and the text calls
        // take UTF-16 text, and the empty value must come out the same in both.
        w.LeafElementAscii(mass, "28.02");
        w.LeafElementAscii(mass, "1.23400000E-009");
        w.LeafElementAscii(mass, "");
        w.EndElement();
    });
    const QByteArray text = Written([](TxmlCompressedWriter& w) {
        const int root = w.NameHandle("R");
        const int mass = w.NameHandle("Mass");
        w.BeginElement(root);
        w.LeafElement(mass, u"28.02");
        w.LeafElement(mass, u"1.23400000E-009");
        w.LeafElement(mass, u"");
        w.EndElement();
    });
    EXPECT_EQ(ascii.toHex(' '), text.toHex(' '));
}

TEST(xmlCompressedStream, ReadsTheTreesTheDocumentReads) {
    for (const TTreeCase& c : kTrees) {
        TxmlDocument document;
        document.Root()->Name = QStringLiteral("Root");
        // Unlike the writer test, the root gets a value here, so the value of the first token is
        // checked too.
        document.Root()->SetValue(QStringLiteral("root value"));
        c.Build(*document.Root());
        const QByteArray bytes = document.SaveToBytes(true);
        TxmlDocument expected;
        // The document's own load of the same bytes gives the tree the reader must match.
        expected.LoadFromBytes(bytes, true);

        TxmlCompressedReader reader(bytes);
        // The first token must open the root. Its name and value are taken from the reader before
        // ReadChildren builds everything under it.
        ASSERT_EQ(reader.Next(), TxmlCompressedReader::ctStart) << c.What;
        TxmlNode root;
        root.Name = reader.Name();
        root.SetValue(reader.Value());
        // ReadChildren also consumes the root's closing code, which is why the next token can only
        // be the end of data.
        reader.ReadChildren(root);
        EXPECT_EQ(TreeText(&root), TreeText(expected.Root())) << c.What;
        EXPECT_EQ(reader.Next(), TxmlCompressedReader::ctEndOfData) << c.What;
        // The reader's name table must equal the names the document collected while loading the
        // same bytes.
        EXPECT_EQ(reader.Names(), expected.UniqueNodeNames) << c.What;
    }
}

TEST(xmlCompressedStream, TokensDepthAndSkipping) {
    // A code of 0 brings a new name followed by the element's value, numbered in order of first
    // use as marked. A code with 0x8000 added closes the element that has that name code.
    const QByteArray bytes = kCompressedSignature + Word(0) + Wide("Doc") + Wide("") +  // <Doc> (1)
                             Word(0) + Wide("Skip") + Wide("s") +                       // <Skip> (2)
                             Word(0) + Wide("Inner") + Wide("i") +                      // <Inner> (3)
                             Word(0x8003) + Word(0x8002) +                              // </Inner></Skip>
                             Word(0) + Wide("Keep") + Wide("k") +                       // <Keep> (4)
                             Word(0x8004) + Word(0x8001) +                              // </Keep></Doc>
                             QByteArray("trailing bytes are not read");
    TxmlCompressedReader reader(bytes);
    ASSERT_EQ(reader.Next(), TxmlCompressedReader::ctStart);
    EXPECT_EQ(reader.Name(), QStringLiteral("Doc"));
    EXPECT_EQ(reader.Depth(), 1);
    // Wide() is true for this form, where values are two-byte characters.
    EXPECT_TRUE(reader.Wide());
    ASSERT_EQ(reader.Next(), TxmlCompressedReader::ctStart);
    EXPECT_EQ(reader.Name(), QStringLiteral("Skip"));
    EXPECT_EQ(reader.Depth(), 2);
    // SkipElement reads past Inner and both closing codes, so Doc is again the open element.
    reader.SkipElement();
    EXPECT_EQ(reader.Depth(), 1);
    ASSERT_EQ(reader.Next(), TxmlCompressedReader::ctStart);
    // Code() is the name code of the current element; Keep was the fourth new name.
    EXPECT_EQ(reader.Code(), 4);
    EXPECT_EQ(reader.Value(), QStringLiteral("k"));
    // ValueBytes gives the stored bytes of the value, here the two little-endian UTF-16 bytes of
    // k.
    EXPECT_EQ(reader.ValueBytes(), QByteArrayView("k\0", 2));
    EXPECT_EQ(reader.Next(), TxmlCompressedReader::ctEnd);
    EXPECT_EQ(reader.Next(), TxmlCompressedReader::ctEnd);
    EXPECT_EQ(reader.Depth(), 0);
    // Once the root is closed the depth is 0, and Next reports the end of data without touching
    // the trailing bytes.
    EXPECT_EQ(reader.Next(), TxmlCompressedReader::ctEndOfData);
}

TEST(xmlCompressedStream, ReadsTheOlderFormWithUtf8Strings) {
    // In this form a string is a length byte followed by UTF-8 bytes. \x04Root is four bytes, \x00
    // is the empty root value, and König is five characters but six bytes because ö takes two.
    const QByteArray bytes = QByteArray("\x0F\x0F\x0F\x0F", 4) + Word(0) + QByteArray("\x04Root") +
                             QByteArray("\x00", 1) + Word(0) + QByteArray("\x04Name") +
                             QByteArray("\x06K\xC3\xB6nig", 7) + Word(0x8002) + Word(0x8001);
    TxmlCompressedReader reader(bytes);
    ASSERT_EQ(reader.Next(), TxmlCompressedReader::ctStart);
    EXPECT_FALSE(reader.Wide());
    ASSERT_EQ(reader.Next(), TxmlCompressedReader::ctStart);
    EXPECT_EQ(reader.Value(), QStringLiteral("König"));
}

TEST(xmlCompressedStream, DamageGivesTheSameMessagesAsTheDocument) {
    // A valid document with one child. The damaged cases below are either cut from it or built the
    // same way.
    const QByteArray good = kCompressedSignature + Word(0) + Wide("Doc") + Wide("") + Word(0) + Wide("Item") +
                            Wide("12345") + Word(0x8002) + Word(0x8001);
    // Both messages come from the document's stream reading, one for a cut integer and one for a
    // cut string, and the reader must raise the same text.
    const QString integerEof = QStringLiteral("Unable to execute \"StreamReadInteger\", stream EOF!");
    const QString stringEof = QStringLiteral("Unable to execute \"StreamReadString\", stream EOF!");
    // For a closing code of another name, the message gives the expected name in lower case and
    // the found one as written. An unknown code is one that no code of 0 ever introduced.
    struct {
        const char* What;
        QByteArray Bytes;
        QString Message;
    } const cases[] = {
        {"too short", good.left(15), QStringLiteral("Not a compressed XML file!")},
        {"wrong signature", QByteArray(good).replace(4, 1, "\x53"),
         QStringLiteral("Not a compressed XML file!")},
        {"cut inside a name code", good.left(16 + 1), integerEof},
        {"cut inside a value", good.left(good.size() - 8), stringEof},
        {"a closing code of another name",
         kCompressedSignature + Word(0) + Wide("Doc") + Wide("") + Word(0) + Wide("Item") + Wide("v") +
             Word(0x8001),
         QStringLiteral("Expected /item but found /Doc!")},
        {"an unknown name code", kCompressedSignature + Word(0) + Wide("Doc") + Wide("") + Word(7),
         QStringLiteral("Unknown element name code 7 in compressed XML file at byte 26!")},
    };
    for (const auto& c : cases) {
        TxmlDocument document;
        // The document's message is checked against the table first, so a change in the document
        // shows up as that failure rather than as a reader mismatch.
        const QString expected = MessageOf([&] { document.LoadFromBytes(c.Bytes, true); });
        EXPECT_EQ(expected, c.Message) << c.What;
        const QString actual = MessageOf([&] {
            TxmlCompressedReader reader(c.Bytes);
            // The reader is driven to the end of data, and MessageOf catches whatever it raises.
            while (reader.Next() != TxmlCompressedReader::ctEndOfData) {
                // Value() is asked for while an element is open, so that every value a document
                // load reads is read here as well.
                if (reader.Depth() > 0)
                    reader.Value();
            }
        });
        EXPECT_EQ(actual, expected) << c.What;
    }
}

TEST(xmlCompressedStream, AClosingNameInAnotherCaseCloses) {
    // ITEM is nested inside Item as a name of its own, and three closing codes follow.
    const QByteArray bytes = kCompressedSignature + Word(0) + Wide("Doc") + Wide("") + Word(0) +
                             Wide("Item") + Wide("v") + Word(0) + Wide("ITEM") + Wide("w") + Word(0x8003) +
                             Word(0x8002) + Word(0x8001);
    TxmlCompressedReader reader(bytes);
    ASSERT_EQ(reader.Next(), TxmlCompressedReader::ctStart);
    ASSERT_EQ(reader.Next(), TxmlCompressedReader::ctStart);
    ASSERT_EQ(reader.Next(), TxmlCompressedReader::ctStart);
    EXPECT_EQ(reader.Next(), TxmlCompressedReader::ctEnd);
    EXPECT_EQ(reader.Next(), TxmlCompressedReader::ctEnd) << "</ITEM> code closes <Item>";
    EXPECT_EQ(reader.Next(), TxmlCompressedReader::ctEnd);
}

TEST(xmlCompressedStream, EmptyDataAndTheSignatureAloneHoldNoElements) {
    // Empty data and the signature alone both end without an error, unlike the too-short and cut
    // cases of the damage test.
    EXPECT_EQ(TxmlCompressedReader(QByteArrayView()).Next(), TxmlCompressedReader::ctEndOfData);
    EXPECT_EQ(TxmlCompressedReader(kCompressedSignature).Next(), TxmlCompressedReader::ctEndOfData);
}

TEST(xmlCompressedStream, NestingIsLimited) {
    // Word(1) reuses the name Nest without closing anything, so each pass opens one more element
    // and the data holds 1201 open elements.
    QByteArray bytes = kCompressedSignature + Word(0) + Wide("Nest") + Wide("v");
    for (int i = 0; i < 1200; ++i)
        bytes += Word(1) + Wide("v");
    TxmlDocument document;
    const QString expected = MessageOf([&] { document.LoadFromBytes(bytes, true); });
    const QString actual = MessageOf([&] {
        TxmlCompressedReader reader(bytes);
        while (reader.Next() != TxmlCompressedReader::ctEndOfData) {
        }
    });
    // Without a depth limit the loop would reach the unclosed end of data and raise an EOF
    // message, so the word nested tells the two outcomes apart.
    EXPECT_EQ(actual, expected);
    EXPECT_TRUE(actual.contains(QStringLiteral("nested"))) << actual.toStdString();
}

}  // namespace
