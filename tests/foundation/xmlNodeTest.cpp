/*
 * Checks TxmlNode lookups, typed values and node bookkeeping on small trees built in memory.
 * Children are found by name ignoring case, either one step at a time or along a slash-separated
 * path, and are created on request; a slash inside a single name raises. Values are text, read as
 * integers, doubles or booleans in the transport format, and missing nodes or non-numbers give
 * empty or zero results. The last test follows the global count of live nodes through a document's
 * load, clear and destruction.
 */
#include <gtest/gtest.h>

#include "foundation/xmlDocument.h"
#include "tests/support/Errors.h"
#include "tests/support/XmlDocuments.h"

namespace {

using testsupport::MessageOf;
using testsupport::TreeText;

TEST(xmlNode, NodeByNameIgnoresCaseCreatesOnRequestAndRefusesSlashes) {
    TxmlDocument document;
    TxmlNode* root = document.Root();
    TxmlNode* gain = root->CreateSubNode(QStringLiteral("Gain"), QStringLiteral("1"));
    // gain becomes a second child, not a replacement, because the names differ only in case; the
    // lookups below find Gain, the first match.
    root->CreateSubNode(QStringLiteral("gain"), QStringLiteral("2"));

    EXPECT_EQ(root->NodeByName(QStringLiteral("GAIN")), gain);
    EXPECT_EQ(root->NodeByName(QStringLiteral("Missing")), nullptr);
    // With create set, a missing name is appended as a new child that belongs to the same
    // document.
    TxmlNode* created = root->NodeByName(QStringLiteral("Missing"), true);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->Parent(), root);
    EXPECT_EQ(created->Document(), &document);
    // A second create request matches the new child ignoring case and returns it instead of adding
    // another.
    EXPECT_EQ(root->NodeByName(QStringLiteral("missing"), true), created);
    // The root's name and value are empty, which TreeText shows as the leading =.
    EXPECT_EQ(TreeText(root), QStringLiteral("=[Gain=1,gain=2,Missing=]"));

    EXPECT_EQ(MessageOf([&] { root->NodeByName(QStringLiteral("a/b")); }),
              QStringLiteral("XML node can't contain slash characters: a/b"));
    // With three children only the indices 0 to 2 are valid.
    EXPECT_EQ(MessageOf([&] { root->GetItem(3); }), QStringLiteral("List index out of bounds (3)"));
}

TEST(xmlNode, NodeByPathWalksOneNameAtATime) {
    TxmlDocument document;
    document.Root()->Name = QStringLiteral("Settings");
    // Creating along the path adds Lens, Focus and Voltage, one level for each name.
    TxmlNode* lens = document.NodeByPath(QStringLiteral("Lens/Focus/Voltage"), true);
    ASSERT_NE(lens, nullptr);
    lens->SetIntValue(-90);

    EXPECT_EQ(document.NodeByPath(QStringLiteral("lens/FOCUS/voltage")), lens);
    EXPECT_EQ(document.NodeByPath(QStringList{"Lens", "Focus", "Voltage"}), lens);
    // A missing step without create gives nullptr and adds nothing, as the tree text below
    // confirms.
    EXPECT_EQ(document.NodeByPath(QStringLiteral("Lens/Missing/Voltage")), nullptr);
    // On a node the path starts from that node, so two partial paths reach the same leaf.
    EXPECT_EQ(
        document.Root()->NodeByPath(QStringLiteral("Lens"))->NodeByPath(QStringLiteral("Focus/Voltage")),
        lens);
    EXPECT_EQ(TreeText(document.Root()), QStringLiteral("Settings=[Lens=[Focus=[Voltage=-90]]]"));
    // Each entry of a list path is checked for slashes, just as a single name is.
    EXPECT_EQ(MessageOf([&] {
                  document.NodeByPath(QStringList{"Lens", "a/b"});
              }),
              QStringLiteral("XML node can't contain slash characters: a/b"));
}

TEST(xmlNode, IntegerValuesNeedATransportNumberAndAWholeOne) {
    struct Case {
        QString value;
        int expected;
    } cases[] = {
        {QStringLiteral("12"), 12}, {QStringLiteral("-7"), -7}, {QStringLiteral("abc"), 0},  {QString(), 0},
        {QStringLiteral("1,5"), 0}, {QStringLiteral("$10"), 0}, {QStringLiteral(" 42"), 42},
        // Not numbers a file may hold: read as any other non-number.
        {QStringLiteral("INF"), 0}, {QStringLiteral("-inf"), 0}, {QStringLiteral("NAN"), 0},
    };
    for (const Case& c : cases) {
        TxmlNode node;
        node.SetValue(c.value);
        EXPECT_EQ(node.GetIntValue(), c.expected) << c.value.toStdString();
    }
    // Unlike the non-numbers above, 1.5 is a valid number in the transport format but not a whole
    // one, so it raises instead of giving 0.
    TxmlNode node;
    node.SetValue(QStringLiteral("1.5"));
    EXPECT_EQ(MessageOf([&] { node.GetIntValue(); }), QStringLiteral("'1.5' is not a valid integer value"));
}

TEST(xmlNode, DoubleValuesUseTheTransportFormat) {
    struct Case {
        QString value;
        double expected;
    } cases[] = {
        {QStringLiteral("1.5"), 1.5},
        {QStringLiteral("1,5"), 0},
        {QStringLiteral("-2.5E-3"), -0.0025},
        {QStringLiteral("x"), 0},
        {QString(), 0},
        {QStringLiteral("INF"), 0},
        {QStringLiteral("+INF"), 0},
        {QStringLiteral("NAN"), 0},
    };
    // The comma is not the decimal separator, so 1,5 reads as 0, and infinities and NaN read as 0
    // like text.
    for (const Case& c : cases) {
        TxmlNode node;
        node.SetValue(c.value);
        EXPECT_DOUBLE_EQ(node.GetDoubleValue(), c.expected) << c.value.toStdString();
    }

    TxmlNode node;
    // 0.1 + 0.2 is not exactly 0.3 as a double, yet it is written as 0.3. Below, 1e-9 is written
    // with a capital E and no padded exponent.
    node.SetDoubleValue(0.1 + 0.2);
    EXPECT_EQ(node.GetValue(), QStringLiteral("0.3"));
    node.SetDoubleValue(1e-9);
    EXPECT_EQ(node.GetValue(), QStringLiteral("1E-9"));
}

TEST(xmlNode, MissingNodesGiveEmptyValues) {
    // The static helpers accept a null node.
    EXPECT_EQ(TxmlNode::ValueOf(nullptr), QString());
    EXPECT_EQ(TxmlNode::IntValueOf(nullptr), 0);
    EXPECT_EQ(TxmlNode::DoubleValueOf(nullptr), 0.0);

    TxmlNode node;
    // Reading a missing child gives empty text or 0 and creates nothing, as the count of 0 shows.
    EXPECT_EQ(node.SubNodeValue(QStringLiteral("a")), QString());
    EXPECT_EQ(node.SubNodeIntValue(QStringLiteral("a")), 0);
    EXPECT_EQ(node.SubNodeDoubleValue(QStringLiteral("a")), 0.0);
    EXPECT_EQ(node.Count(), 0);
}

TEST(xmlNode, SubNodeBoolValueFallsBackOnlyForMissingOrEmptyValues) {
    struct Case {
        const char* value;  // nullptr: no child
        bool defaultValue;
        bool expected;
    } cases[] = {
        {nullptr, true, true}, {nullptr, false, false}, {"", true, true},     {"true", false, true},
        {"TRUE", false, true}, {"false", true, false},  {"yes", true, false}, {"1", true, false},
    };
    // Only a missing child or an empty value falls back to the default. true in any case reads as
    // true, and anything else, such as yes or 1, reads as false.
    for (const Case& c : cases) {
        TxmlNode node;
        if (c.value != nullptr)
            node.CreateSubNode(QStringLiteral("Flag"), QString::fromLatin1(c.value));
        // The lookup of flag finds the child Flag because names are compared ignoring case.
        EXPECT_EQ(node.SubNodeBoolValue(QStringLiteral("flag"), c.defaultValue), c.expected)
            << (c.value ? c.value : "(missing)") << " default " << c.defaultValue;
    }
}

// Write and WriteInt update a child whose name matches ignoring case, keeping its first name and
// position; only a new name such as Mass is appended. Doubles are written in the transport form,
// 28.0 as 28 and 2.5e-11 as 2.5E-11.
TEST(xmlNode, TypedChildrenAndWritesSetOneChildEach) {
    TxmlNode node;
    node.CreateIntSubNode(QStringLiteral("Int"), -3);
    node.CreateDoubleSubNode(QStringLiteral("Double"), 2.5e-11);
    node.CreateBoolSubNode(QStringLiteral("Bool"), true);
    node.Write(QStringLiteral("Text"), QStringLiteral("a"));
    node.Write(QStringLiteral("text"), QStringLiteral("b"));
    node.WriteInt(QStringLiteral("Int"), 8);
    node.WriteDouble(QStringLiteral("Mass"), 28.0);

    EXPECT_EQ(TreeText(&node), QStringLiteral("=[Int=8,Double=2.5E-11,Bool=true,Text=b,Mass=28]"));
    EXPECT_EQ(node.SubNodeIntValue(QStringLiteral("INT")), 8);
    EXPECT_DOUBLE_EQ(node.SubNodeDoubleValue(QStringLiteral("Double")), 2.5e-11);
}

TEST(xmlNode, DocumentsCountTheirNodesAndFreeThemAll) {
    // The live count covers all nodes, so it is measured against its value from before the
    // document exists.
    const qint64 before = TxmlNode::LiveNodeCount();
    {
        TxmlDocument document;
        EXPECT_EQ(document.NodeCount(), 1);
        document.LoadFromBytes("<a><b>1</b><c x=\"2\">3</c></a>");
        EXPECT_EQ(document.NodeCount(), 4);  // the root, b, c and the attribute x
        EXPECT_EQ(TxmlNode::LiveNodeCount(), before + 4);
        // Clear frees every node but the root.
        document.Root()->Clear();
        EXPECT_EQ(TxmlNode::LiveNodeCount(), before + 1);
        EXPECT_EQ(document.NodeCount(), 4);  // ever created
    }
    // Destroying the document frees its root as well.
    EXPECT_EQ(TxmlNode::LiveNodeCount(), before);
}

}  // namespace
