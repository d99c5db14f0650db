// Lists of plain numbers built on the owned item list: each value is a separately allocated
// item, so the lists sort, search and announce changes like every other list of the system.
#pragma once

#include <QtGlobal>

#include "foundation/AdvancedList.h"

enum TDuplicates { dupIgnore, dupAccept };

// The values are allocated by the list itself and nobody else can hold them, so a value list
// always owns its values (a non-owning one would leak each value it allocates).
class TIntegerList : public TAdvancedList {
public:
    TIntegerList();

    // dupAccept after construction; with dupIgnore, Add skips a value already present.
    TDuplicates Duplicates = dupAccept;

    qint32 Items(int index) const;
    // False when the value was skipped as a duplicate.
    bool Add(qint32 value);
    int IndexOf(qint32 value) const;
    // The bitwise OR of 2^(value - 1) over all values: value 1 is bit 0. Values outside
    // 1..32 name no bit of the mask and add nothing.
    qint32 AsMaskInteger2() const;

    QString GetItemText(int index, int field) const override;
    int CompareItems(int index1, int index2, int field) const override;

protected:
    using TAdvancedList::Add;
    using TAdvancedList::IndexOf;
};

class TDoubleList : public TAdvancedList {
public:
    TDoubleList();

    TDuplicates Duplicates = dupAccept;

    double Items(int index) const;
    bool Add(double value);
    void Insert(int index, double value);
    // The first value within 1e-10 of `value`, or -1.
    int IndexOf(double value) const;
    // The index of the value nearest to `value`, the first on ties; -1 when empty.
    int IndexOfNearest(double value) const;

    QString GetItemText(int index, int field) const override;
    int CompareItems(int index1, int index2, int field) const override;

protected:
    using TAdvancedList::Add;
    using TAdvancedList::IndexOf;
    using TAdvancedList::Insert;
};
