// Emptying an owning list from a destructor, where no error may leave.
#pragma once

#include "foundation/AdvancedList.h"

// Disposes of every item as Clear does; an item that cannot be disposed of (it was freed
// through another list already) is dropped, and the rest are still freed. For the destructor
// of a list that disposes of its items in its own way, so must clear before the base class
// does; the base destructor itself behaves the same.
inline void ClearInDestructor(TAdvancedList& List) noexcept {
    List.OnChange = nullptr;
    while (List.Count() > 0) {
        try {
            List.Clear();
        } catch (...) {
            // Clear has taken out the items it freed: the one it could not free is first.
            const bool owns = List.DisposeOnDelete;
            List.DisposeOnDelete = false;
            try {
                List.Delete(0);
            } catch (...) {  // NOLINT(bugprone-empty-catch): index 0 exists; nothing can fail
            }
            List.DisposeOnDelete = owns;
        }
    }
}
