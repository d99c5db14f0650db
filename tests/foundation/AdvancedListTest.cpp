/*
 * Tests the generic pointer list and its register of live items: an item freed through one list
 * stops being live, so another list still holding it raises instead of freeing it again.
 * TTrackedItem appends its first field to a shared string list when destroyed, which lets the
 * tests see exactly which items were freed and in what order. TTrackedList gives each item two
 * text fields for lookup and sorting. Further cases cover the OnChange callback and Modified flag,
 * index errors, moving, range deletion, copying, field search, multi-key sorting and the
 * non-owning list of lists.
 */
#include "foundation/AdvancedList.h"

#include <functional>
#include <memory>
#include <random>

#include <QStringList>

#include <gtest/gtest.h>

#include "foundation/Exceptions.h"
#include "tests/support/Errors.h"

namespace {

using testsupport::MessageOf;

// An item with two text fields that records its own destruction.
struct TTrackedItem {
    // freed may be null, in which case destruction records nothing. The pointer is kept, not
    // owned.
    TTrackedItem(QString first, QString second, QStringList* freed)
        : First(std::move(first))
        , Second(std::move(second))
        , Freed(freed) {}
    ~TTrackedItem() {
        if (Freed != nullptr)
            Freed->append(First);
    }
    QString First;
    QString Second;
    QStringList* Freed;
};

class TTrackedList : public TAdvancedListOf<TTrackedItem> {
public:
    explicit TTrackedList(bool disposeOnDelete, QStringList* freed = nullptr)
        : TAdvancedListOf<TTrackedItem>(disposeOnDelete)
        , Freed(freed) {
        FFieldCount = 2;
    }

    // Any field other than 0 reads Second.
    QString GetItemText(int index, int field) const override {
        return field == 0 ? Items(index)->First : Items(index)->Second;
    }

    // The new item shares the list's Freed pointer. It is freed by the list only if the list was
    // built with disposeOnDelete.
    TTrackedItem* AddNew(const QString& first, const QString& second = QString()) {
        auto* item = new TTrackedItem(first, second, Freed);
        Add(item);
        return item;
    }

    // First fields in list order, used to compare orderings.
    QStringList Firsts() const {
        QStringList texts;
        for (int i = 0; i < Count(); ++i)
            texts.append(Items(i)->First);
        return texts;
    }

    // Where items record their destruction; it must outlive the list.
    QStringList* Freed;
};

// The text raised when a list reaches an item that has already been freed through another list.
const QString kNotInGlobalList = QStringLiteral("List contains an element not found in the global list!");

TEST(AdvancedList, RefusesNilAndDuplicateItemsWithoutChange) {
    TTrackedList list(true);
    TTrackedItem* item = list.AddNew(QStringLiteral("a"));
    int changes = 0;
    list.OnChange = [&](TAdvancedList*) { ++changes; };

    // Re-adding an item already present and adding null both return false. Insert gives no result,
    // so the unchanged count and zero change count show it refused both as well.
    EXPECT_FALSE(list.Add(item));
    EXPECT_FALSE(list.Add(static_cast<TTrackedItem*>(nullptr)));
    list.Insert(0, item);
    list.Insert(0, static_cast<TTrackedItem*>(nullptr));

    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(changes, 0);
}

TEST(AdvancedList, IndexErrorsCarryTheirFixedTexts) {
    TTrackedList list(true);
    list.AddNew(QStringLiteral("a"));
    struct Case {
        int index;
        QString message;
    } cases[] = {
        {-1, QStringLiteral("Adv List index<0")},
        {1, QStringLiteral("List index out of bounds (1)")},
        {7, QStringLiteral("List index out of bounds (7)")},
    };
    for (const Case& c : cases) {
        // Items and Delete check the index the same way. A negative index has its own fixed text,
        // while an index at or past Count names the index. The unchanged count shows that a failed
        // Delete removes nothing.
        EXPECT_EQ(MessageOf([&] { list.Items(c.index); }), c.message) << c.index;
        EXPECT_EQ(MessageOf([&] { list.Delete(c.index); }), c.message) << c.index;
    }
    EXPECT_EQ(list.Count(), 1);
}

TEST(AdvancedList, DeletingAnItemDisposedOfThroughAnotherListRaisesAndFreesNothing) {
    QStringList freed;
    auto* item = new TTrackedItem(QStringLiteral("shared"), QString(), &freed);
    TTrackedList first(true);
    TTrackedList second(true);
    first.Add(item);
    second.Add(item);

    // Deleting from the owning first list frees the item and drops it from the register.
    first.Delete(0);
    EXPECT_EQ(freed, QStringList{QStringLiteral("shared")});
    EXPECT_FALSE(TAdvancedList::IsLiveItem(item));

    // second still holds the pointer, but since the item is no longer live, both Delete and Items
    // raise and nothing is freed a second time.
    EXPECT_EQ(MessageOf([&] { second.Delete(0); }), kNotInGlobalList);
    EXPECT_EQ(MessageOf([&] { second.Items(0); }), kNotInGlobalList);
    EXPECT_EQ(freed.size(), 1);
    EXPECT_EQ(second.Count(), 1);
    // Destroying `second` must drop the dead reference rather than free it again.
}

TEST(AdvancedList, ClearStopsAtADeadItemWithoutDisposingOfAnyItemTwice) {
    QStringList freed;
    auto* dead = new TTrackedItem(QStringLiteral("dead"), QString(), &freed);
    TTrackedList other(true);
    other.Add(dead);

    TTrackedList list(true, &freed);
    list.AddNew(QStringLiteral("a"));
    list.Add(dead);
    list.AddNew(QStringLiteral("c"));
    other.Delete(0);
    // Reset so that only what list.Clear frees is recorded.
    freed.clear();

    // Clear works from the front: it frees "a", then raises at the dead item, leaving the dead
    // item and "c" in the list.
    EXPECT_EQ(MessageOf([&] { list.Clear(); }), kNotInGlobalList);
    EXPECT_EQ(freed, QStringList{QStringLiteral("a")});
    EXPECT_EQ(list.Count(), 2);  // the dead item and the one after it
    // Extract removes the dead pointer without freeing it, so the second Clear frees only "c".
    list.Extract(0);
    list.Clear();
    EXPECT_EQ(freed, (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
}

TEST(AdvancedList, OwningListsFreeTheirItemsAndOthersLeaveThemAlive) {
    QStringList freed;
    // kept lives on the stack, so only a non-owning list may hold it.
    TTrackedItem kept(QStringLiteral("kept"), QString(), &freed);
    QStringList freedByOwner;
    {
        TTrackedList owning(true, &freedByOwner);
        owning.AddNew(QStringLiteral("owned 1"));
        owning.AddNew(QStringLiteral("owned 2"));
        TTrackedList borrowing(false);
        borrowing.Add(&kept);
        // Neither Clear nor Delete on the non-owning list frees kept, and kept stays registered as
        // live.
        borrowing.Clear();
        borrowing.Add(&kept);
        borrowing.Delete(0);
        EXPECT_TRUE(freed.isEmpty());
        EXPECT_TRUE(TAdvancedList::IsLiveItem(&kept));
        // Set just before the scope ends, to detect whether destruction announces anything.
        owning.OnChange = [&](TAdvancedList* list) { freed.append(QString::number(list->Count())); };
    }
    // The destructor freed the owned items without announcing it.
    EXPECT_TRUE(freed.isEmpty());
    // Owned items are freed in the order they were added.
    EXPECT_EQ(freedByOwner, (QStringList{QStringLiteral("owned 1"), QStringLiteral("owned 2")}));
}

TEST(AdvancedList, DestroyingAnOwningListDisposesOfEveryItem) {
    QStringList freed;
    {
        TTrackedList list(true);
        for (const char* name : {"a", "b", "c"})
            list.Add(new TTrackedItem(QString::fromLatin1(name), QString(), &freed));
    }
    EXPECT_EQ(freed, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
}

TEST(AdvancedList, WithoutSafeModeItemsStayOutOfTheRegister) {
    TTrackedList list(true);
    // With SafeMode off, Add does not register the item, yet Items still returns it without
    // raising.
    list.SafeMode = false;
    TTrackedItem* item = list.AddNew(QStringLiteral("a"));
    EXPECT_FALSE(TAdvancedList::IsLiveItem(item));
    EXPECT_EQ(list.Items(0), item);
}

TEST(AdvancedList, EveryChangeIsAnnouncedButMoveSetItemAndExtractAreNot) {
    struct Case {
        const char* operation;
        std::function<void(TTrackedList&)> run;
        int announcements;
    } cases[] = {
        {"Add", [](TTrackedList& l) { l.AddNew(QStringLiteral("d")); }, 1},
        {"Insert", [](TTrackedList& l) { l.Insert(1, new TTrackedItem(QStringLiteral("d"), {}, nullptr)); },
         1},
        {"Delete", [](TTrackedList& l) { l.Delete(0); }, 1},
        {"Remove", [](TTrackedList& l) { l.Remove(l.Items(2)); }, 1},
        {"Remove absent",
         [](TTrackedList& l) {
             // A stack item the list never held: Remove returns -1 and announces nothing.
             TTrackedItem absent(QStringLiteral("x"), {}, nullptr);
             EXPECT_EQ(l.Remove(&absent), -1);
         },
         0},
        {"Swap", [](TTrackedList& l) { l.Swap(0, 2); }, 1},
        {"Clear", [](TTrackedList& l) { l.Clear(); }, 1},
        {"DeleteRange", [](TTrackedList& l) { l.DeleteRange(0, 1); }, 2},
        {"Move", [](TTrackedList& l) { l.Move(0, 2); }, 0},
        {"Move item", [](TTrackedList& l) { l.Move(l.Items(2), 0); }, 0},
        {"SetItem", [](TTrackedList& l) { l.SetItem(0, l.Items(0)); }, 0},
        {"Extract", [](TTrackedList& l) { delete static_cast<TTrackedItem*>(l.Extract(0)); }, 0},
    };
    // Each case starts from a fresh three-item owning list with Modified cleared, so the OnChange
    // count and Modified reflect only that one operation. Modified must be set exactly when at
    // least one announcement was made.
    for (const Case& c : cases) {
        TTrackedList list(true);
        for (const char* name : {"a", "b", "c"})
            list.AddNew(QString::fromLatin1(name));
        list.Modified = false;
        int announcements = 0;
        list.OnChange = [&](TAdvancedList* sender) {
            EXPECT_EQ(sender, &list);
            ++announcements;
        };
        c.run(list);
        EXPECT_EQ(announcements, c.announcements) << c.operation;
        EXPECT_EQ(list.Modified, c.announcements > 0) << c.operation;
    }
}

TEST(AdvancedList, MoveReordersByIndexOrByItem) {
    TTrackedList list(true);
    for (const char* name : {"a", "b", "c", "d"})
        list.AddNew(QString::fromLatin1(name));
    // Move(0, 2) takes "a" out and reinserts it at index 2, so a, b, c, d becomes b, c, a, d.
    // Moving the item at index 3 ("d") to 0 then gives d, b, c, a.
    list.Move(0, 2);
    EXPECT_EQ(list.Firsts(), QStringList({"b", "c", "a", "d"}));
    list.Move(list.Items(3), 0);
    EXPECT_EQ(list.Firsts(), QStringList({"d", "b", "c", "a"}));
}

TEST(AdvancedList, DeleteRangeDeletesFromTheTopDownAndNothingWhenReversed) {
    QStringList freed;
    TTrackedList list(true, &freed);
    for (int i = 0; i < 7; ++i)
        list.AddNew(QString::number(i));

    // A range whose start lies after its end deletes nothing.
    list.DeleteRange(5, 3);
    EXPECT_EQ(list.Count(), 7);
    EXPECT_TRUE(freed.isEmpty());

    // The range is inclusive and deleted from the highest index down, so the freed order is 5, 4,
    // 3 and "6" slides to index 3.
    list.DeleteRange(3, 5);
    EXPECT_EQ(freed, QStringList({"5", "4", "3"}));
    EXPECT_EQ(list.Firsts(), QStringList({"0", "1", "2", "6"}));
}

TEST(AdvancedList, CopyFromClearsThenTakesTheFirstItems) {
    TTrackedList source(false);
    QStringList freed;
    TTrackedItem a(QStringLiteral("a"), {}, &freed), b(QStringLiteral("b"), {}, &freed),
        c(QStringLiteral("c"), {}, &freed);
    for (TTrackedItem* item : {&a, &b, &c})
        source.Add(item);

    TTrackedList copy(false);
    // The second argument limits how many leading items are copied. Without it, all items are
    // copied, and a null source just clears the list.
    copy.CopyFrom(&source, 2);
    EXPECT_EQ(copy.Firsts(), QStringList({"a", "b"}));
    copy.CopyFrom(&source);
    EXPECT_EQ(copy.Firsts(), QStringList({"a", "b", "c"}));
    copy.CopyFrom(nullptr);
    EXPECT_EQ(copy.Count(), 0);

    QStringList freedByOwner;
    TTrackedList owning(true, &freedByOwner);
    owning.AddNew(QStringLiteral("old"));
    // CopyFrom clears first, so the owning list frees "old" before taking a.
    owning.CopyFrom(&source, 1);
    EXPECT_EQ(freedByOwner, QStringList{QStringLiteral("old")});
    // Extracted so the owning list's destructor does not free a stack object.
    owning.Extract(0);  // `a` lives on the stack
}

TEST(AdvancedList, FindItemComparesOneFieldWithOrWithoutCase) {
    TTrackedList list(true);
    list.AddNew(QStringLiteral("Argon"), QStringLiteral("Ar"));
    TTrackedItem* nitrogen = list.AddNew(QStringLiteral("Nitrogen"), QStringLiteral("N2"));
    struct Case {
        QString text;
        int field;
        bool caseSensitive;
        TTrackedItem* expected;
    } cases[] = {
        {QStringLiteral("Nitrogen"), 0, true, nitrogen},  {QStringLiteral("nitrogen"), 0, true, nullptr},
        {QStringLiteral("nitrogen"), 0, false, nitrogen}, {QStringLiteral("n2"), 1, false, nitrogen},
        {QStringLiteral("N2"), 0, true, nullptr},
    };
    // Field 0 is First and field 1 is Second. Only the named field is compared, so "N2" is not
    // found in field 0, and case is ignored only when caseSensitive is false.
    for (const Case& c : cases)
        EXPECT_EQ(list.FindItem(c.text, c.field, c.caseSensitive), c.expected) << c.text.toStdString();
}

TEST(AdvancedList, SortByFieldTwoThenFieldOneDescending) {
    TTrackedList list(true);
    const std::pair<const char*, const char*> items[] = {
        {"a", "2"}, {"b", "1"}, {"c", "2"}, {"d", "1"}, {"e", "3"}, {"f", "2"},
    };
    for (const auto& [first, second] : items)
        list.AddNew(QString::fromLatin1(first), QString::fromLatin1(second));
    int announcements = 0;
    list.OnChange = [&](TAdvancedList*) { ++announcements; };

    // Each key is a one-based field number, negative for descending: Second ascending, then First
    // descending. Second "1" holds b and d, giving d, b; "2" holds a, c and f, giving f, c, a; "3"
    // holds e.
    list.Sort({2, -1});

    EXPECT_EQ(list.Firsts(), QStringList({"d", "b", "f", "c", "a", "e"}));
    EXPECT_EQ(list.SortOrder(), (std::vector<int>{2, -1}));
    // Sorting must announce at least one change.
    EXPECT_GT(announcements, 0);
}

TEST(AdvancedList, SortOrdersManyItemsLikeAReferenceSort) {
    // The fixed seed makes the generated keys the same on every run.
    std::mt19937 random(12345);
    for (const int size : {0, 1, 2, 3, 10, 101, 500}) {
        TTrackedList list(true);
        std::vector<std::pair<QString, QString>> expected;
        for (int i = 0; i < size; ++i) {
            // Keys fall between 10 and 29, all two digits, so comparing them as text or as numbers
            // gives the same order. The zero-padded names order by index.
            const QString key = QString::number(random() % 20 + 10);
            const QString name = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            list.AddNew(name, key);
            expected.emplace_back(key, name);
        }
        // Descending by key; names are unique, so the order is fully determined.
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        // Second descending, then First ascending, matching the reference comparator above.
        list.Sort({-2, 1});
        ASSERT_EQ(list.Count(), size);
        for (int i = 0; i < size; ++i) {
            EXPECT_EQ(list.Items(i)->Second, expected[size_t(i)].first) << size << " at " << i;
            EXPECT_EQ(list.Items(i)->First, expected[size_t(i)].second) << size << " at " << i;
        }
    }
}

TEST(AdvancedList, TListsNeverOwnsItsLists) {
    auto inner = std::make_unique<TTrackedList>(true);
    {
        TLists lists;
        // A TLists does not own its lists by default, so neither Delete nor its own destruction
        // frees inner, which is used again afterwards.
        EXPECT_FALSE(lists.DisposeOnDelete);
        EXPECT_TRUE(lists.Add(inner.get()));
        EXPECT_EQ(lists.Items(0), inner.get());
        lists.Delete(0);
        lists.Add(inner.get());
    }
    inner->AddNew(QStringLiteral("still usable"));
    EXPECT_EQ(inner->Count(), 1);
}

}  // namespace
