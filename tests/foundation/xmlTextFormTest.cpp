/*
 * Checks the text form of TxmlDocument, in writing and in reading, mostly through SaveToBytes and
 * LoadFromBytes. Writing puts out a declaration, three-space indents and CRLF line ends in UTF-8,
 * and escapes only <, > and &. Reading accepts UTF-8 and little-endian UTF-16 with or without a
 * byte order mark, as well as loosely formed tags, and turns attributes into child nodes. On an
 * error it raises but keeps the tree read so far. Further tests cover round trips, loading from a
 * stream or a file, and acceptance of the output by xmllint.
 */
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/xmlDocument.h"
#include "tests/support/Errors.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XmlDocuments.h"

namespace {

using testsupport::MessageOf;
using testsupport::TreeText;

// Loads text-form bytes into a fresh document and returns its one-line picture, so one call checks
// a parse.
QString ReadTree(const QByteArray& text) {
    TxmlDocument document;
    document.LoadFromBytes(text);
    return TreeText(document.Root());
}

TEST(xmlTextForm, WritesHeaderIndentedElementsAndCrLfInUtf8WithoutBom) {
    TxmlDocument document;
    TxmlNode* root = document.Root();
    root->Name = QStringLiteral("Study");
    root->CreateSubNode(QStringLiteral("Title"), QStringLiteral("a<b & c>d"));
    root->CreateSubNode(QStringLiteral("Empty"));
    TxmlNode* scans = root->CreateSubNode(QStringLiteral("Scans"), QStringLiteral("x"));
    scans->CreateSubNode(QStringLiteral("Scan"), QStringLiteral("\u00b5A"));

    // Title's value is escaped. Empty is left out, having neither value nor children. A parent's
    // value follows its opening tag on the same line, and µ is written as the UTF-8 bytes C2 B5.
    EXPECT_EQ(document.SaveToBytes(false), QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                                      "<Study>\r\n"
                                                      "   <Title>a&lt;b &amp; c&gt;d</Title>\r\n"
                                                      "   <Scans>x\r\n"
                                                      "      <Scan>\xC2\xB5"
                                                      "A</Scan>\r\n"
                                                      "   </Scans>\r\n"
                                                      "</Study>\r\n"));

    // With SaveBlankNodes set, the empty element is written as an opening and closing tag pair on
    // its own line.
    document.SaveBlankNodes = true;
    EXPECT_TRUE(document.SaveToBytes(false).contains("\r\n   <Empty></Empty>\r\n"));
    // Header holds the declaration line; once it is cleared, the output starts with the root.
    document.Header.clear();
    EXPECT_TRUE(document.SaveToBytes(false).startsWith("<Study>\r\n"));
}

TEST(xmlTextForm, EscapesAndUnescapesInOnePassWithLowerCaseEntitiesOnly) {
    struct Case {
        QString value;    // as held in the tree
        QByteArray text;  // as written
    } written[] = {
        {QStringLiteral("a<b & c>d"), "a&lt;b &amp; c&gt;d"},
        {QStringLiteral("&lt;"), "&amp;lt;"},
        {QStringLiteral("\"quoted\" 'x' &#65;"), "\"quoted\" 'x' &amp;#65;"},
    };
    for (const Case& c : written) {
        TxmlDocument document;
        document.Root()->Name = QStringLiteral("v");
        document.Root()->SetValue(c.value);
        document.Header.clear();
        // Only <, > and & are escaped. Quotes, apostrophes and a character reference pass through,
        // and the & of an existing entity is escaped again, so the text reads back unchanged.
        EXPECT_EQ(document.SaveToBytes(false), "<v>" + c.text + "</v>\r\n");
        EXPECT_EQ(ReadTree(document.SaveToBytes(false)), QStringLiteral("v=") + c.value);
    }

    const Case read[] = {
        {QStringLiteral("&AMP;"), "&AMP;"},
        {QStringLiteral("&lt;"), "&amp;lt;"},
        {QStringLiteral("&quot;&#65;&Lt;"), "&quot;&#65;&Lt;"},
        {QStringLiteral("&am&gt"), "&am&gt"},
        {QStringLiteral("<>&"), "&lt;&gt;&amp;"},
        {QStringLiteral("trimmed inside kept"), " \r\n\t trimmed inside kept \t\r\n"},
    };
    // Reading decodes just &lt;, &gt; and &amp;, in one pass and in lower case only. &AMP;,
    // &quot;, &#65;, &Lt; and an entity without its semicolon stay as written, &amp;lt; gives &lt;
    // rather than <, and blanks are trimmed only at the ends.
    for (const Case& c : read)
        EXPECT_EQ(ReadTree("<v>" + c.text + "</v>"), QStringLiteral("v=") + c.value) << c.text.toStdString();
}

TEST(xmlTextForm, ReadsTheTolerantFormsOfTags) {
    struct Case {
        const char* what;
        QByteArray text;
        QString tree;
    } cases[] = {
        {"attributes become children", "<Item name=\"x\" id='2'>v</Item>",
         QStringLiteral("Item=v[name=x,id=2]")},
        {"attributes across lines, escaped", "<a\r\n k=v\tq = \"1 &amp; 2\">1</a>",
         QStringLiteral("a=1[k=v,q=1 & 2]")},
        {"attribute values trimmed like element values", "<a k=\" x \" j='\t'/>",
         QStringLiteral("a=[k=x,j=]")},
        {"closing tag in capitals", "<root><item>1</ITEM></root>", QStringLiteral("root=[item=1]")},
        {"self-closing keeps its slash", "<root><b/><c>2</c></root>", QStringLiteral("root=[b/=,c=2]")},
        {"self-closing after attributes", "<root><b id=\"1\" /><c>2</c></root>",
         QStringLiteral("root=[b=[id=1],c=2]")},
        {"text after self-closing tags", "<a><b/>text<c x=\"1\"/>more<d>2</d></a>",
         QStringLiteral("a=[b/=,c=[x=1],d=2]")},
        {"attributes that cannot be tags", "<a /x=1 <y=2 z/=3 ok=4>v</a>", QStringLiteral("a=v[ok=4]")},
        {"declaration skipped", "<?xml version=\"1.0\"?>\r\n<a>1</a>", QStringLiteral("a=1")},
        {"blanks before the name", "<  a>1</a>", QStringLiteral("a=1")},
        {"further '<' before the name", "< <\r\n<a>1<<b>2</b></a>", QStringLiteral("a=1[b=2]")},
        {"'<' inside a tag after the name", "<a<b>1</a<b>", QStringLiteral("a<b=1")},
        {"end of data inside a tag", "<a><b", QStringLiteral("a=[b=]")},
        {"parent value before children", "<a>x\r\n   <b>1</b>\r\n</a>\r\n", QStringLiteral("a=x[b=1]")},
        {"end of data ends elements", "<a><b>1</b>", QStringLiteral("a=[b=1]")},
        {"end of data inside a value", "<a><b>1", QStringLiteral("a=[b=1]")},
        {"UTF-8 value and name", "<a><\xC3\xA9t\xC3\xA9>\xC2\xB5</\xC3\xA9t\xC3\xA9></a>",
         QStringLiteral("a=[\u00e9t\u00e9=\u00b5]")},
        {"no tag at all", "just text", QStringLiteral("=")},
    };
    // Attributes become children after the element's value, quoted with either mark or unquoted,
    // and trimmed like values; names starting with / or < or ending in / are dropped. A bare <b/>
    // keeps the slash in its name, while a slash after attributes just ends the tag. Text after a
    // self-closing tag is dropped, and end of data closes all open elements.
    for (const Case& c : cases)
        EXPECT_EQ(ReadTree(c.text), c.tree) << c.what;
}

TEST(xmlTextForm, ReadsUtf16LittleEndianWithOrWithoutByteOrderMark) {
    const QString texts[] = {
        QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<Root>\r\n   <Gas>N\u2082 "
                       "\U0001F600</Gas>\r\n</Root>\r\n"),
        QStringLiteral("<Root><Gas>N\u2082 \U0001F600</Gas></Root>"),
    };
    for (const QString& text : texts) {
        for (const bool withBom : {true, false}) {
            TxmlDocument document;
            // The encoding is told from the bytes themselves, with or without a byte order mark;
            // the emoji is a surrogate pair and must come through whole.
            document.LoadFromBytes(testsupport::Utf16Le(text, withBom));
            // ANSIRead is false after UTF-16 input and true after byte input, as the last load
            // shows.
            EXPECT_FALSE(document.ANSIRead);
            EXPECT_EQ(TreeText(document.Root()), QStringLiteral("Root=[Gas=N\u2082 \U0001F600]")) << withBom;
        }
    }
    TxmlDocument document;
    document.LoadFromBytes("<Root/>");
    EXPECT_TRUE(document.ANSIRead);
}

// A file another editor saved in Latin-1, or a text cut inside a surrogate pair, still loads:
// what cannot be decoded becomes U+FFFD or stays the code unit it was, and nothing else is lost.
TEST(xmlTextForm, TextThatIsNotCleanUnicodeIsReadNotRefused) {
    struct Case {
        const char* what;
        QByteArray text;
        QString tree;
    } cases[] = {
        {"Latin-1 byte in a value",
         "<a><b>20 \xB0"
         "C</b><c>2</c></a>",
         QStringLiteral("a=[b=20 \uFFFDC,c=2]")},
        {"invalid byte in a name", "<a><\xFF>1</\xFF></a>", QStringLiteral("a=[\uFFFD=1]")},
        {"lone UTF-16 surrogate",
         testsupport::Utf16Le(QStringLiteral("<a>x") + QChar(0xD800) + QStringLiteral("</a>"), false),
         QStringLiteral("a=x") + QChar(0xD800)},
    };
    for (const Case& c : cases) {
        TxmlDocument document;
        EXPECT_EQ(MessageOf([&] { document.LoadFromBytes(c.text); }), testsupport::kNothingRaised) << c.what;
        EXPECT_EQ(TreeText(document.Root()), c.tree) << c.what;
    }
}

TEST(xmlTextForm, ReadingErrorsNameTheFaultAndKeepWhatWasRead) {
    // 1001 nested <a> tags are one past the limit of 1000 levels. 999 of them plus <b x="1"> put b
    // at level 1000 and its attribute at 1001.
    QByteArray deep;
    for (int i = 0; i < 1001; ++i)
        deep += "<a>";
    // An attribute is an element one level down: kept at the deepest level, it was written as an
    // element that the saved file's next reading refused.
    const QByteArray attributeAtDeepest = deep.left(999 * 3) + "<b x=\"1\">";
    struct Case {
        const char* what;
        QByteArray text;
        QString message;
        QString tree;
    } cases[] = {
        {"closing tag of another element", "<a><b>1</b></c></a>", QStringLiteral("Expected /a but found /c!"),
         QStringLiteral("a=[b=1]")},
        {"closing tag first", "<A>v</c><b>2</b></A>", QStringLiteral("Expected /a but found /c!"),
         QStringLiteral("A=v")},
        {"data ends in blanks", "<a><b>1</b>\r\n  ", QStringLiteral("Expected a tag! Next:"),
         QStringLiteral("a=[b=1]")},
        {"empty tag", "<a><b>1</b><>rest\r\nline 2\r\nline 3",
         QStringLiteral("Expected a tag! Next:rest\r\nline 2"), QStringLiteral("a=[b=1]")},
        {"nesting deeper than 1000", deep, QStringLiteral("XML elements nested deeper than 1000 levels!"),
         QString()},
        {"attribute at the deepest level", attributeAtDeepest,
         QStringLiteral("XML elements nested deeper than 1000 levels!"), QString()},
    };
    for (const Case& c : cases) {
        TxmlDocument document;
        // The expected name in the message is in lower case. For the empty tag, the message
        // carries the text after <> up to the end of its second line.
        EXPECT_EQ(MessageOf([&] { document.LoadFromBytes(c.text); }), c.message) << c.what;
        // A null tree means the case does not check what was kept, as in the two nesting cases.
        if (!c.tree.isNull()) {
            EXPECT_EQ(TreeText(document.Root()), c.tree) << c.what;
        }
    }

    // Dropping one <a> leaves exactly 1000 levels, which load without error; counting the root as
    // depth 1 and following first children reaches 1000.
    deep.chop(3);
    TxmlDocument document;
    document.LoadFromBytes(deep);
    int depth = 1;
    for (const TxmlNode* node = document.Root(); node->Count() > 0; node = node->GetItem(0))
        ++depth;
    EXPECT_EQ(depth, 1000);
}

TEST(xmlTextForm, RoundTripsValuesAndNames) {
    TxmlDocument document;
    TxmlNode* root = document.Root();
    root->Name = QStringLiteral("Root");
    root->SetValue(QStringLiteral("root value"));
    const QString values[] = {
        QStringLiteral("plain"),
        QStringLiteral("a<b & c>d &amp; &lt;"),
        QStringLiteral("line 1\r\nline 2"),
        QStringLiteral("\u00c5ngstr\u00f6m \u03a9 \U0001F600 'single' \"double\""),
        QString(300, QLatin1Char('x')),
    };
    TxmlNode* parent = root;
    for (const QString& value : values) {
        parent->CreateSubNode(QStringLiteral("Leaf"), value);
        // Each value is stored both as a leaf and as the value of the next nested parent, so every
        // value is also tested next to children, under a name with a non-ASCII letter.
        parent = parent->CreateSubNode(QStringLiteral("Nested_\u00e4"), value);
    }
    const QString expected = TreeText(root);

    TxmlDocument copy;
    copy.LoadFromBytes(document.SaveToBytes(false));
    EXPECT_EQ(TreeText(copy.Root()), expected);
    // Saving what was loaded must give the same bytes again, so nothing drifts over a second
    // round.
    EXPECT_EQ(copy.SaveToBytes(false), document.SaveToBytes(false));
    // AsString and LoadFromString must give the same tree as the byte path.
    copy.LoadFromString(document.AsString(false));
    EXPECT_EQ(TreeText(copy.Root()), expected);
}

// Whatever the reader makes of odd input, the writer must write so that it reads back; these
// inputs once gave files that could not be read again. Elements left with neither value nor
// written children are not written, so their parents may come back empty.
TEST(xmlTextForm, OddInputIsWrittenSoThatItReadsBack) {
    // In the last case the lone surrogates, one in a name and one in a value, come back as U+FFFD
    // after the save.
    struct Case {
        QByteArray input;
        QString readBack;
    } cases[] = {
        {"<a><b/>text</a>", QStringLiteral("a=")},
        {"<a><b/ x=\"1\">text</a>", QStringLiteral("a=")},
        {"<a><c /x=1 <y=2>v</c></a>", QStringLiteral("a=[c=v]")},
        {"<a><n k=\"1\" />text<m>2</m></a>", QStringLiteral("a=[n=[k=1],m=2]")},
        {"<a><p><q/></p></a>", QStringLiteral("a=[p=]")},
        // A lone surrogate has no UTF-8 form; written as '?' it would make "<?" of the tag.
        {testsupport::Utf16Le(QStringLiteral("<") + QChar(0xDEDE) + QStringLiteral("a><b>x") + QChar(0xD800) +
                                  QStringLiteral("</b></") + QChar(0xDEDE) + QStringLiteral("a>"),
                              false),
         QStringLiteral("\uFFFDa=[b=x\uFFFD]")},
    };
    // Each input is loaded, saved and loaded again; the second load must raise nothing, and its
    // tree holds what survives the save.
    for (const Case& c : cases) {
        TxmlDocument document;
        document.LoadFromBytes(c.input);
        TxmlDocument copy;
        EXPECT_EQ(MessageOf([&] { copy.LoadFromBytes(document.SaveToBytes(false)); }),
                  testsupport::kNothingRaised)
            << c.input.constData();
        EXPECT_EQ(TreeText(copy.Root()), c.readBack) << c.input.constData();
    }
}

TEST(xmlTextForm, StreamLoadStopsAfterTheRootAndEmptyStreamsGiveEmptyDocuments) {
    // Eight bytes of root element, followed by text the load must not consume.
    QByteArray bytes("<a>1</a>\r\ntrailing");
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TxmlDocument document;
    document.Root()->Name = QStringLiteral("stale");
    document.Load(buffer, false);
    EXPECT_EQ(TreeText(document.Root()), QStringLiteral("a=1"));
    // The load leaves the device just past the root's closing tag, the 8 bytes of <a>1</a>.
    EXPECT_EQ(buffer.pos(), 8);

    // At the end of the buffer there is nothing to read, and either form of load replaces the
    // stale tree with an empty root.
    buffer.seek(bytes.size());
    for (const bool compressed : {false, true}) {
        document.Load(buffer, compressed);  // nothing left to read
        EXPECT_EQ(TreeText(document.Root()), QStringLiteral("=")) << compressed;
    }
}

TEST(xmlTextForm, FilesAreReplacedAndMissingFilesLeaveEmptyDocuments) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fileName = folder.filePath(QStringLiteral("doc.xml"));
    for (const bool compressed : {false, true}) {
        // The file starts 5000 bytes long, larger than either save, so a matching size afterwards
        // shows that none of the old content remains.
        testsupport::WriteFileBytes(fileName, QByteArray(5000, 'z'));
        TxmlDocument document;
        document.Root()->Name = QStringLiteral("Root");
        document.Root()->CreateSubNode(QStringLiteral("Item"), QStringLiteral("1"));
        document.Save(fileName, compressed);
        EXPECT_EQ(QFileInfo(fileName).size(), document.SaveToBytes(compressed).size());

        TxmlDocument loaded;
        loaded.Load(fileName, compressed);
        EXPECT_EQ(TreeText(loaded.Root()), QStringLiteral("Root=[Item=1]")) << compressed;

        // Loading a file that does not exist raises nothing and leaves a root with empty name and
        // value.
        loaded.Load(folder.filePath(QStringLiteral("missing.xml")), compressed);
        EXPECT_EQ(TreeText(loaded.Root()), QStringLiteral("=")) << compressed;
    }
}

// The text form must be XML that an independent parser accepts.
TEST(xmlTextForm, WrittenDocumentIsWellFormedForXmllint) {
    const QString xmllint = QStandardPaths::findExecutable(QStringLiteral("xmllint"));
    // The check needs xmllint on the search path, so the test is skipped without it.
    if (xmllint.isEmpty())
        GTEST_SKIP() << "xmllint (Debian package libxml2-utils) is not installed";

    TxmlDocument document;
    TxmlNode* root = document.Root();
    root->Name = QStringLiteral("Study");
    // The title holds characters that must be escaped and one that is written as multi-byte UTF-8.
    root->CreateSubNode(QStringLiteral("Title"), QStringLiteral("N2 & O2 <background> \u00b5A"));
    TxmlNode* scans = root->CreateSubNode(QStringLiteral("Scans"));
    for (int i = 0; i < 3; ++i) {
        TxmlNode* scan = scans->CreateSubNode(QStringLiteral("Scan"));
        scan->CreateIntSubNode(QStringLiteral("Gain"), i);
        scan->CreateSubNode(QStringLiteral("Note"), QStringLiteral("a>b"));
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fileName = folder.filePath(QStringLiteral("study.xml"));
    document.Save(fileName, false);

    QProcess lint;
    lint.start(xmllint, {QStringLiteral("--noout"), fileName});
    // Waits up to 30 seconds; a run still going after that fails the test.
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardError().toStdString();
    // xmllint must print no warnings either, not just exit with 0.
    EXPECT_TRUE(lint.readAllStandardError().isEmpty());
}

}  // namespace
