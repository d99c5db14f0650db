#include "foundation/AdvancedList.h"

#include <unordered_set>
#include <utility>

#include "foundation/Exceptions.h"

namespace {

// Every item a SafeMode list has taken in and not yet disposed of. A disposed item leaves the
// register, so reading it again, or disposing of it through a second list, is an error with a
// clear message instead of a use of freed memory.
std::unordered_set<const void*>& LiveItems() {
    // Never destroyed: lists that are themselves static may still be cleared after it would be.
    static auto* items = new std::unordered_set<const void*>;
    return *items;
}

[[noreturn]] void RaiseIndexError(int index) {
    throw Exception(QStringLiteral("List index out of bounds (%1)").arg(index));
}

}  // namespace

TAdvancedList::TAdvancedList(bool DisposeOnDelete)
    : DisposeOnDelete(DisposeOnDelete)
    , xmlRootName(QStringLiteral("AdvancedList_XML_DOCUMENT"))
    , xmlSubListName(QStringLiteral("Scans"))
    , xmlItemName(QStringLiteral("Scan")) {}

TAdvancedList::~TAdvancedList() {
    // A destructor must not throw: an item that cannot be disposed of (it was disposed of
    // through another list already) is dropped, and the rest are still freed.
    OnChange = nullptr;
    while (!FItems.empty()) {
        try {
            Clear();
        } catch (...) {
            FItems.erase(FItems.begin());
        }
    }
}

bool TAdvancedList::IsLiveItem(const void* item) {
    return LiveItems().count(item) != 0;
}

void TAdvancedList::CheckIndex(int index) const {
    if (index < 0 || index >= Count())
        RaiseIndexError(index);
}

void* TAdvancedList::GetItem(int index) const {
    if (index < 0)
        throw Exception(QStringLiteral("Adv List index<0"));
    CheckIndex(index);
    void* item = FItems[static_cast<size_t>(index)];
    if (SafeMode && !IsLiveItem(item))
        throw Exception(QStringLiteral("List contains an element not found in the global list!"));
    return item;
}

void TAdvancedList::SetItem(int index, void* item) {
    CheckIndex(index);
    FItems[static_cast<size_t>(index)] = item;
}

int TAdvancedList::IndexOf(const void* item) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] == item)
            return static_cast<int>(i);
    return -1;
}

bool TAdvancedList::Add(void* item) {
    if (item == nullptr || Contains(item))
        return false;
    FItems.push_back(item);
    if (SafeMode)
        LiveItems().insert(item);
    Changed();
    return true;
}

void TAdvancedList::AppendItem(void* item) {
    FItems.push_back(item);
    if (SafeMode)
        LiveItems().insert(item);
    Changed();
}

void TAdvancedList::Insert(int index, void* item) {
    if (item == nullptr || Contains(item))
        return;
    if (index < 0 || index > Count())
        RaiseIndexError(index);
    FItems.insert(FItems.begin() + index, item);
    if (SafeMode)
        LiveItems().insert(item);
    Changed();
}

void TAdvancedList::CopyFrom(const TAdvancedList* list, int count) {
    Clear();
    if (list == nullptr)
        return;
    const int n = count == -1 ? list->Count() : count;
    for (int i = 0; i < n; ++i)
        Add(list->GetItem(i));
    Changed();
}

void TAdvancedList::DisposeAndForget(int index) {
    // DisposeItem reads the item through GetItem, which refuses a bad index or a dead item
    // before anything is freed.
    DisposeItem(index);
    if (SafeMode) {
        CheckIndex(index);
        LiveItems().erase(FItems[static_cast<size_t>(index)]);
    }
}

void TAdvancedList::Delete(int index) {
    if (DisposeOnDelete)
        DisposeAndForget(index);
    CheckIndex(index);
    FItems.erase(FItems.begin() + index);
    Changed();
}

void TAdvancedList::DeleteRange(int fromIndex, int toIndex) {
    for (int i = toIndex; i >= fromIndex; --i)
        Delete(i);
}

int TAdvancedList::Remove(void* item) {
    const int index = IndexOf(item);
    if (index >= 0)
        Delete(index);
    return index;
}

void TAdvancedList::Clear() {
    if (DisposeOnDelete) {
        // Items are disposed of from the first to the last. If one cannot be, those already
        // freed leave the list with it, so they are never disposed of a second time.
        size_t disposed = 0;
        try {
            for (; disposed < FItems.size(); ++disposed)
                DisposeAndForget(static_cast<int>(disposed));
        } catch (...) {
            FItems.erase(FItems.begin(), FItems.begin() + static_cast<std::ptrdiff_t>(disposed));
            throw;
        }
    }
    FItems.clear();
    FItems.shrink_to_fit();
    Changed();
}

void* TAdvancedList::Extract(int index) {
    CheckIndex(index);
    void* item = FItems[static_cast<size_t>(index)];
    FItems.erase(FItems.begin() + index);
    return item;
}

void TAdvancedList::Move(int currentIndex, int newIndex) {
    if (currentIndex == newIndex)
        return;
    CheckIndex(currentIndex);
    CheckIndex(newIndex);
    void* item = FItems[static_cast<size_t>(currentIndex)];
    FItems.erase(FItems.begin() + currentIndex);
    FItems.insert(FItems.begin() + newIndex, item);
}

void TAdvancedList::Move(const void* item, int newIndex) {
    Move(IndexOf(item), newIndex);
}

void TAdvancedList::Swap(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    std::swap(FItems[static_cast<size_t>(index1)], FItems[static_cast<size_t>(index2)]);
    Changed();
}

void* TAdvancedList::FindItem(const QString& text, int field, bool caseSensitive) const {
    const QString wanted = caseSensitive ? text : text.toLower();
    for (int i = 0; i < Count(); ++i) {
        const QString itemText = GetItemText(i, field);
        if ((caseSensitive ? itemText : itemText.toLower()) == wanted)
            return GetItem(i);
    }
    return nullptr;
}

void TAdvancedList::Sort(const std::vector<int>& order) {
    FSortOrder = order;
    if (Count() > 0)
        QuickSort(0, Count() - 1);
}

// A quicksort over indexes: the pivot is the middle element, compared in place, so its index
// is followed when the pivot itself is exchanged. The smaller part is sorted by recursion and
// the larger one by the loop, which keeps the stack depth logarithmic.
void TAdvancedList::QuickSort(int left, int right) {
    while (left < right) {
        int i = left;
        int j = right;
        int pivot = left + (right - left) / 2;
        do {
            while (Compare(i, pivot) < 0)
                ++i;
            while (Compare(j, pivot) > 0)
                --j;
            if (i <= j) {
                if (i != j) {
                    Swap(i, j);
                    if (pivot == i)
                        pivot = j;
                    else if (pivot == j)
                        pivot = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - left < right - i) {
            QuickSort(left, j);
            left = i;
        } else {
            QuickSort(i, right);
            right = j;
        }
    }
}

void TAdvancedList::Changed() {
    Modified = true;
    if (OnChange)
        OnChange(this);
}

int TAdvancedList::GetItemImageIndex(int) const {
    return -1;
}

int TAdvancedList::GetItemStateImageIndex(int) const {
    return -1;
}

void TAdvancedList::DisposeItem(int index) {
    void* item = GetItem(index);
    if (FItemDeleter != nullptr)
        FItemDeleter(item);
}

QString TAdvancedList::GetItemText(int, int) const {
    return {};
}

int TAdvancedList::CompareItems(int index1, int index2, int field) const {
    return QString::localeAwareCompare(GetItemText(index1, field), GetItemText(index2, field));
}

bool TAdvancedList::IsItemChecked(int) const {
    return true;
}

int TAdvancedList::Compare(int index1, int index2) const {
    for (const int entry : FSortOrder) {
        const int field = (entry < 0 ? -entry : entry) - 1;
        const int result = CompareItems(index1, index2, field);
        if (result != 0)
            return entry < 0 ? -result : result;
    }
    return 0;
}

void TAdvancedList::HyperLinkClicked(int, int, int) {}

void TAdvancedList::AfterLoad() {
    Modified = false;
}

void TAdvancedList::LoadItem(TxmlNode*) {}
void TAdvancedList::SaveItem(TxmlNode*, int) {}
void TAdvancedList::LoadHeader(TxmlNode*) {}
void TAdvancedList::SaveHeader(TxmlNode*) {}
void TAdvancedList::LoadFooter(TxmlNode*) {}
void TAdvancedList::SaveFooter(TxmlNode*) {}
