/*
 * Keeps whole numbers and floating-point numbers in the owning base list, each value in its own
 * heap allocation that the installed deleter frees when the list deletes or clears it. The typed
 * Add, Insert and IndexOf apply the duplicate rule before calling the untyped base, and the text
 * and compare hooks let the base list search and sort the values.
 */
#include "foundation/AdvLists.h"

#include <cmath>

#include "foundation/NumberText.h"

namespace {

template <typename T>
void DeleteValue(void* item) {
    delete static_cast<T*>(item);
}

template <typename T>
int CompareValues(T a, T b) {
    // Yields 1, -1 or 0; for doubles a NaN compares as equal to anything, because both tests fail.
    return a > b ? 1 : (a < b ? -1 : 0);
}

}  // namespace

TIntegerList::TIntegerList()
    : TAdvancedList(true) {
    SetItemDeleter(&DeleteValue<qint32>);
}

qint32 TIntegerList::Items(int index) const {
    return *static_cast<const qint32*>(GetItem(index));
}

bool TIntegerList::Add(qint32 value) {
    if (Duplicates != dupAccept && IndexOf(value) >= 0)
        return false;
    return TAdvancedList::Add(new qint32(value));
}

int TIntegerList::IndexOf(qint32 value) const {
    for (int i = 0; i < Count(); ++i)
        if (Items(i) == value)
            return i;
    return -1;
}

qint32 TIntegerList::AsMaskInteger2() const {
    quint32 mask = 0;
    for (int i = 0; i < Count(); ++i) {
        const qint32 value = Items(i);
        // Example: the values 1, 3 and 32 set bits 0, 2 and 31, giving 0x80000005, which reads as
        // a negative qint32 once cast.
        if (value >= 1 && value <= 32)
            mask |= quint32(1) << (value - 1);
    }
    return static_cast<qint32>(mask);
}

QString TIntegerList::GetItemText(int index, int) const {
    return QString::number(Items(index));
}

int TIntegerList::CompareItems(int index1, int index2, int) const {
    return CompareValues(Items(index1), Items(index2));
}

TDoubleList::TDoubleList()
    : TAdvancedList(true) {
    SetItemDeleter(&DeleteValue<double>);
    xmlItemName = QStringLiteral("Value");
}

double TDoubleList::Items(int index) const {
    return *static_cast<const double*>(GetItem(index));
}

bool TDoubleList::Add(double value) {
    // The duplicate test uses the tolerant IndexOf, so with dupIgnore a value such as 2.0 + 1e-12
    // beside a stored 2.0 is skipped.
    if (Duplicates != dupAccept && IndexOf(value) >= 0)
        return false;
    return TAdvancedList::Add(new double(value));
}

void TDoubleList::Insert(int index, double value) {
    if (Duplicates != dupAccept && IndexOf(value) >= 0)
        return;
    auto* item = new double(value);
    const int before = Count();
    // If the base Insert throws on a bad index, or returns without taking the item, the list does
    // not own it, so it is freed here.
    try {
        TAdvancedList::Insert(index, item);
    } catch (...) {
        delete item;
        throw;
    }
    if (Count() == before)
        delete item;
}

int TDoubleList::IndexOf(double value) const {
    // Values that went through arithmetic (0.1 + 0.2) must still find the stored 0.3.
    for (int i = 0; i < Count(); ++i)
        if (std::fabs(Items(i) - value) < 1e-10)
            return i;
    return -1;
}

int TDoubleList::IndexOfNearest(double value) const {
    int nearest = -1;
    double nearestDistance = 0;
    for (int i = 0; i < Count(); ++i) {
        const double distance = std::fabs(Items(i) - value);
        if (nearest < 0 || distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    return nearest;
}

QString TDoubleList::GetItemText(int index, int) const {
    return FloatToStr(Items(index));
}

int TDoubleList::CompareItems(int index1, int index2, int) const {
    return CompareValues(Items(index1), Items(index2));
}
