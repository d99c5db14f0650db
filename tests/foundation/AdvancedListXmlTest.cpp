/*
 * Checks how TAdvancedListOf saves itself into and loads itself from an XML tree. It uses a small
 * list of named items whose header, item and footer hooks write a title, each name and a count.
 * Saving goes through Save on a document or through SaveToXMLFile. Loading goes through Load or
 * LoadFromXMLFile, which, as the tests expect, empty the list first and then run LoadHeader,
 * LoadItem for each matching node, LoadFooter and AfterLoad in that order. Trees are compared as
 * flat text from TreeText, and errors by the message MessageOf catches.
 */
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/AdvancedList.h"
#include "foundation/xmlDocument.h"
#include "tests/support/Errors.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XmlDocuments.h"

namespace {

using testsupport::MessageOf;
using testsupport::TreeText;

struct TNamedItem {
    QString Name;
};

// A list whose hooks write a title header, the item names and a count footer, and record
// the order in which they run.
class TNamedList : public TAdvancedListOf<TNamedItem> {
public:
    TNamedList()
        : TAdvancedListOf<TNamedItem>(true) {}

    QString Title;
    // Each load hook appends a label here when it runs, so a test can compare the exact hook
    // order. The save hooks never touch it.
    QStringList Calls;

    void AddNamed(const QString& name) { Add(new TNamedItem{name}); }
    // Collects the names in list order so whole lists can be compared in one EXPECT_EQ.
    QStringList Names() const {
        QStringList names;
        for (int i = 0; i < Count(); ++i)
            names.append(Items(i)->Name);
        return names;
    }

    void SaveHeader(TxmlNode* node) override { node->Write(QStringLiteral("Title"), Title); }
    // The name becomes the node's own value rather than a child node, which is why the tree text
    // shows Scan=a.
    void SaveItem(TxmlNode* node, int index) override { node->SetValue(Items(index)->Name); }
    // Writes the item count, so a list of two gives Footer=2 in the expected trees.
    void SaveFooter(TxmlNode* node) override { node->WriteInt(QStringLiteral("Footer"), Count()); }

    void LoadHeader(TxmlNode* node) override {
        Calls.append(QStringLiteral("header"));
        Title = node->SubNodeValue(QStringLiteral("Title"));
    }
    void LoadItem(TxmlNode* node) override {
        Calls.append(QStringLiteral("item ") + node->GetValue());
        // A node whose value is 'bad' throws before anything is added. This lets a test check that
        // items read earlier stay in the list and later ones are never read.
        if (node->GetValue() == QStringLiteral("bad"))
            throw Exception(QStringLiteral("bad item"));
        AddNamed(node->GetValue());
    }
    void LoadFooter(TxmlNode*) override { Calls.append(QStringLiteral("footer")); }
    void AfterLoad() override {
        Calls.append(QStringLiteral("after load"));
        // Still runs the base AfterLoad after recording the call, so whatever the base does after
        // loading is kept.
        TAdvancedListOf<TNamedItem>::AfterLoad();
    }
};

// With both names set, the items sit inside a Scans wrapper and load back. With no sub-list name
// they sit directly under the root and do not load back. With no item name no item nodes are
// written at all, yet the footer still counts two.
TEST(AdvancedListXml, TheTreeShapeFollowsTheSubListAndItemNames) {
    struct Case {
        QString subListName;
        QString itemName;
        QString tree;
        QStringList loaded;
    } cases[] = {
        {QStringLiteral("Scans"),
         QStringLiteral("Scan"),
         QStringLiteral("AdvancedList_XML_DOCUMENT=[Title=T,Scans=[Scan=a,Scan=b],Footer=2]"),
         {"a", "b"}},
        {QString(),
         QStringLiteral("Scan"),
         QStringLiteral("AdvancedList_XML_DOCUMENT=[Title=T,Scan=a,Scan=b,Footer=2]"),
         {}},
        {QStringLiteral("Scans"),
         QString(),
         QStringLiteral("AdvancedList_XML_DOCUMENT=[Title=T,Footer=2]"),
         {}},
    };
    for (const Case& c : cases) {
        TNamedList list;
        list.Title = QStringLiteral("T");
        list.AddNamed(QStringLiteral("a"));
        list.AddNamed(QStringLiteral("b"));
        // Set on both lists, since loading looks for the same names that saving wrote.
        list.xmlSubListName = c.subListName;
        list.xmlItemName = c.itemName;
        TxmlDocument document;
        list.Save(document);
        EXPECT_EQ(TreeText(document.Root()), c.tree);

        TNamedList loaded;
        loaded.xmlSubListName = c.subListName;
        loaded.xmlItemName = c.itemName;
        loaded.Load(document);
        EXPECT_EQ(loaded.Names(), c.loaded) << c.tree.toStdString();
        // The title comes from the header in every case, even when no items came back.
        EXPECT_EQ(loaded.Title, QStringLiteral("T"));
    }
}

// The item nodes are spelt scan and SCAN, and an Other node sits between them. Only the two Scan
// nodes reach LoadItem, so the item name is matched without regard to case and other nodes run no
// hook.
TEST(AdvancedListXml, LoadClearsThenRunsTheHooksInOrderOverMatchingItemsOnly) {
    TxmlDocument document;
    document.LoadFromBytes(
        "<L><Title>T</Title><Scans><scan>a</scan><Other>x</Other><SCAN>b</SCAN></Scans></L>");
    TNamedList list;
    // This item must be gone after loading, showing that Load clears the list before reading.
    list.AddNamed(QStringLiteral("old"));
    list.Load(document);

    EXPECT_EQ(list.Names(), QStringList({"a", "b"}));
    EXPECT_EQ(list.Calls, QStringList({"header", "item a", "item b", "footer", "after load"}));
    EXPECT_FALSE(list.Modified);

    list.Calls.clear();
    // A null node still leaves the list empty but runs none of the hooks.
    list.Load(static_cast<TxmlNode*>(nullptr));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_TRUE(list.Calls.isEmpty());
}

// The old text and the Stale child are discarded and only the root name Study survives. With no
// names set, the defaults give Scans and Scan, and the unset title writes an empty Title node.
TEST(AdvancedListXml, SavingIntoADocumentEmptiesTheRootButKeepsItsName) {
    TxmlDocument document;
    document.LoadFromBytes("<Study>old<Stale>1</Stale></Study>");
    TNamedList list;
    list.AddNamed(QStringLiteral("a"));
    list.Save(document);
    EXPECT_EQ(TreeText(document.Root()), QStringLiteral("Study=[Title=,Scans=[Scan=a],Footer=1]"));
}

TEST(AdvancedListXml, FilesRoundTripInBothEncodingsAndMissingFilesGiveEmptyLists) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Runs once as plain XML and once compressed. The title and names hold an ampersand, a
    // non-ASCII subscript and angle brackets, all of which have to come back unchanged in both
    // encodings.
    for (const bool compressed : {false, true}) {
        const QString fileName =
            folder.filePath(compressed ? QStringLiteral("list.kzcs") : QStringLiteral("list.xml"));
        TNamedList list;
        // A custom root name, checked below by reading the file into a separate document.
        list.xmlRootName = QStringLiteral("Names");
        list.Title = QStringLiteral("Gases & vapours");
        for (const QString& name : {QStringLiteral("N2"), QStringLiteral("H\u2082O"), QStringLiteral("<Ar>")})
            list.AddNamed(name);
        list.SaveToXMLFile(fileName, compressed);
        EXPECT_EQ(list.CurrentFileName, fileName);

        TxmlDocument document;
        document.Load(fileName, compressed);
        EXPECT_EQ(document.Root()->Name, QStringLiteral("Names"));

        TNamedList loaded;
        loaded.LoadFromXMLFile(fileName, compressed);
        EXPECT_EQ(loaded.Names(), list.Names()) << compressed;
        EXPECT_EQ(loaded.Title, list.Title);
        EXPECT_EQ(loaded.CurrentFileName, fileName);
        EXPECT_FALSE(loaded.Modified);

        const QString missing = folder.filePath(QStringLiteral("missing.xml"));
        // A missing file raises nothing: the list ends up empty and still takes the new file name.
        loaded.LoadFromXMLFile(missing, compressed);
        EXPECT_EQ(loaded.Count(), 0);
        EXPECT_EQ(loaded.CurrentFileName, missing);
    }
}

// Loading stops at the item that throws, so 'a' stays and 'c' is never read. A compressed file
// whose bytes are not compressed raises its own message. It also leaves the list empty, including
// the 'x' added just before, so the list is cleared even though the read fails.
TEST(AdvancedListXml, ErrorsPassThroughAndTheListKeepsWhatWasLoaded) {
    TxmlDocument document;
    document.LoadFromBytes("<L><Scans><Scan>a</Scan><Scan>bad</Scan><Scan>c</Scan></Scans></L>");
    TNamedList list;
    EXPECT_EQ(MessageOf([&] { list.Load(document); }), QStringLiteral("bad item"));
    EXPECT_EQ(list.Names(), QStringList{"a"});

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString fileName = folder.filePath(QStringLiteral("damaged.kzcs"));
    testsupport::WriteFileBytes(fileName, "not compressed at all");
    list.AddNamed(QStringLiteral("x"));
    EXPECT_EQ(MessageOf([&] { list.LoadFromXMLFile(fileName, true); }),
              QStringLiteral("Not a compressed XML file!"));
    EXPECT_EQ(list.Count(), 0);
}

}  // namespace
