// The owned, change-notifying list from which the system's collections derive: it refuses nil
// and duplicate entries, announces every change, sorts by item text fields, persists itself to
// an XML node tree, and guards against the use of disposed items through a register of live items.
#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QStringList>

class TxmlNode;
class TxmlDocument;

// How the list is carried into C++
// --------------------------------
// The system's lists hold untyped item references, and so does TAdvancedList: its items are
// `void*`, its hooks work by index, and code that handles any list (sorting, persistence,
// TLists) uses only this base. Typed code derives from TAdvancedListOf<T> instead, which adds
// `Items(i)` returning T*, and `Add`, `Insert`, `Remove`, `IndexOf`, `Contains`, `SetItem`,
// `FindItem`, `CopyFrom` taking T*; the untyped forms are protected there, so passing an item
// of the wrong type does not compile.
//
// Ownership: a list constructed with DisposeOnDelete owns its items. TAdvancedListOf<T> installs
// a deleter that deletes a T, and the base DisposeItem runs it. The deleter lives in the base
// because the base destructor clears the list, and C++ no longer dispatches to a subclass's
// DisposeItem override at that point. An override of DisposeItem that adds steps lets the
// inherited step free the item (it must not delete the item itself); if its extra steps must
// also run when the list is destroyed, its destructor calls Clear().
//
// The system's binary stream form of the lists (Load/Save of a file or stream and their six
// header/item/footer hooks) is used by no list and is not carried over; neither are the
// platform list's grow/notify hooks, the virtual constructor and AfterCreate (C++ constructors
// run base first, so a subclass does its set-up in its own constructor).
//
// Lists belong to the main thread; the live-item register is not locked.
class TAdvancedList {
public:
    using TChangeEvent = std::function<void(TAdvancedList* sender)>;

    explicit TAdvancedList(bool DisposeOnDelete);
    virtual ~TAdvancedList();
    TAdvancedList(const TAdvancedList&) = delete;
    TAdvancedList& operator=(const TAdvancedList&) = delete;

    // When true the list owns its items and disposes of each one it deletes.
    bool DisposeOnDelete;
    // When true, items are entered in the live-item register and checked when read.
    bool SafeMode = true;
    // Set by every change, cleared after a load.
    bool Modified = false;
    // Raised after every change (not after Move, SetItem or Extract).
    TChangeEvent OnChange;

    // Persistence state: the file last loaded or saved, and the element names of the tree.
    QString CurrentFileName;
    QString xmlRootName;
    QString xmlSubListName;
    QString xmlItemName;

    int Count() const { return static_cast<int>(FItems.size()); }
    // Raises "Adv List index<0", the list index error, or, in SafeMode, for an item that
    // has been disposed of, "List contains an element not found in the global list!".
    void* GetItem(int index) const;
    // Replaces the reference without any check or notification.
    void SetItem(int index, void* item);
    int IndexOf(const void* item) const;
    bool Contains(const void* item) const { return IndexOf(item) >= 0; }

    // Refuses nil and items already in the list (returns false, changes nothing).
    virtual bool Add(void* item);
    void Insert(int index, void* item);
    // Clears (disposing of owned items), then adds the first `count` items of `list` (all
    // of them for -1).
    void CopyFrom(const TAdvancedList* list, int count = -1);

    virtual void Delete(int index);
    // Deletes from toIndex down to fromIndex, both included.
    void DeleteRange(int fromIndex, int toIndex);
    // The item's former index, or -1 when it is not in the list.
    virtual int Remove(void* item);
    virtual void Clear();
    // Removes and returns the reference without disposal and without notification.
    virtual void* Extract(int index);

    void Move(int currentIndex, int newIndex);
    void Move(const void* item, int newIndex);
    void Swap(int index1, int index2);

    // The first item whose text of `field` equals `text`, or nil.
    void* FindItem(const QString& text, int field, bool caseSensitive) const;
    // Sorts by the 1-based field numbers in `order`; a negative number sorts that field
    // descending. Each exchange goes through Swap and is announced.
    void Sort(const std::vector<int>& order);
    const std::vector<int>& SortOrder() const { return FSortOrder; }

    int FieldCount() const { return FFieldCount; }
    const QStringList& FieldTitles() const { return FFieldTitles; }

    // Sets Modified and raises OnChange.
    void Changed();

    // Item hooks; the base versions describe an item with no text, image or drawing.
    virtual int GetItemImageIndex(int index) const;
    virtual int GetItemStateImageIndex(int index) const;
    // Frees the item at `index` through the typed list's deleter (nothing for an untyped list).
    virtual void DisposeItem(int index);
    virtual QString GetItemText(int index, int field) const;
    virtual int CompareItems(int index1, int index2, int field) const;
    virtual bool IsItemChecked(int index) const;
    virtual int Compare(int index1, int index2) const;
    virtual void HyperLinkClicked(int index, int field, int button);

    // XML persistence: the tree shape is fixed here, its content by the hooks below.
    virtual void Save(TxmlNode* node);
    virtual void Save(TxmlDocument& document);
    virtual void SaveToXMLFile(const QString& fileName, bool compressed = false);
    virtual void Load(TxmlNode* node);
    virtual void Load(TxmlDocument& document);
    virtual void LoadFromXMLFile(const QString& fileName, bool compressed = false);

    virtual void AfterLoad();
    virtual void LoadItem(TxmlNode* node);
    virtual void SaveItem(TxmlNode* node, int index);
    virtual void LoadHeader(TxmlNode* node);
    virtual void SaveHeader(TxmlNode* node);
    virtual void LoadFooter(TxmlNode* node);
    virtual void SaveFooter(TxmlNode* node);

    // Whether `item` is in the process-wide register of live items.
    static bool IsLiveItem(const void* item);

protected:
    // Appends without the search for nil or a duplicate, for lists that create their items
    // themselves and hold very many: a peak list appends millions of readings, and the search
    // of Add would make that quadratic. Registers the item and announces the change as Add does.
    void AppendItem(void* item);
    // The items in order, for a subclass's loop over its own items that keeps its index within
    // Count(): no index check or live-item lookup per item.
    void* const* ItemArray() const { return FItems.data(); }

    using TItemDeleter = void (*)(void* item);
    void SetItemDeleter(TItemDeleter deleter) { FItemDeleter = deleter; }

    std::vector<int> FSortOrder;
    int FFieldCount = 1;
    QStringList FFieldTitles;

private:
    void CheckIndex(int index) const;
    void QuickSort(int left, int right);
    // Disposes of the item at `index` and takes it out of the register, as Delete does.
    void DisposeAndForget(int index);

    std::vector<void*> FItems;
    TItemDeleter FItemDeleter = nullptr;
};

// Typed access for a list of T. Owning lists delete their items as T.
template <typename T>
class TAdvancedListOf : public TAdvancedList {
public:
    explicit TAdvancedListOf(bool DisposeOnDelete)
        : TAdvancedList(DisposeOnDelete) {
        SetItemDeleter(&DeleteItem);
    }

    T* Items(int index) const { return static_cast<T*>(GetItem(index)); }
    bool Add(T* item) { return Untyped().Add(item); }
    void Insert(int index, T* item) { TAdvancedList::Insert(index, item); }
    int Remove(T* item) { return Untyped().Remove(item); }
    int IndexOf(const T* item) const { return TAdvancedList::IndexOf(item); }
    bool Contains(const T* item) const { return TAdvancedList::Contains(item); }
    void SetItem(int index, T* item) { TAdvancedList::SetItem(index, item); }
    void Move(int currentIndex, int newIndex) { TAdvancedList::Move(currentIndex, newIndex); }
    void Move(const T* item, int newIndex) { TAdvancedList::Move(static_cast<const void*>(item), newIndex); }
    T* FindItem(const QString& text, int field, bool caseSensitive) const {
        return static_cast<T*>(TAdvancedList::FindItem(text, field, caseSensitive));
    }
    void CopyFrom(const TAdvancedListOf<T>* list, int count = -1) { TAdvancedList::CopyFrom(list, count); }

protected:
    // The untyped forms stay reachable through a TAdvancedList reference only.
    using TAdvancedList::Add;
    using TAdvancedList::Remove;

private:
    TAdvancedList& Untyped() { return *this; }
    static void DeleteItem(void* item) { delete static_cast<T*>(item); }
};

// A list of lists; it never owns them.
class TLists : public TAdvancedListOf<TAdvancedList> {
public:
    TLists()
        : TAdvancedListOf<TAdvancedList>(false) {
        SetItemDeleter(nullptr);
    }
};
