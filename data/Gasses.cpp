/*
 * Implements named gases, gas lists that resolve names in a library, and the gas composition of a
 * scan, with their XML persistence. Lists and compositions look up a gas by name in their own
 * library, or in the process-wide one from GasLibrary when they were given none. A loaded
 * composition entry whose gas no library knows adds that gas to the process-wide library.
 * Compositions keep their entries ordered by amount, largest first, and lower Unknown by every
 * amount added.
 */
#include "data/Gasses.h"

#include "data/StudyNumbers.h"
#include "foundation/xmlDocument.h"

namespace {

const QString kGasElement = QStringLiteral("Gas");
const QString kNameElement = QStringLiteral("Name");
const QString kAmountElement = QStringLiteral("Amount");
const QString kConfidenceElement = QStringLiteral("Confidence");

}  // namespace

// A gas copies only its name; any other source goes to the base class's Assign.
void TGas::Assign(const TkzObject* Source) {
    if (const auto* gas = dynamic_cast<const TGas*>(Source)) {
        Name = gas->Name;
        return;
    }
    TkzObject::Assign(Source);
}

TGasses::TGasses(bool DisposeOnDelete, TGasses* Library)
    : TAdvancedListOf<TGas>(DisposeOnDelete)
    , FLibrary(Library) {
    xmlSubListName.clear();
    xmlItemName = kGasElement;
}

TGasses& TGasses::Library() const {
    // With no library of its own, the list uses the process-wide one, fetched anew at each call.
    return FLibrary != nullptr ? *FLibrary : GasLibrary();
}

TGas* TGasses::FindGas(const QString& Name) const {
    // Searches field 0, the name that GetItemText returns for each gas.
    return FindItem(Name, 0, false);
}

QString TGasses::GetItemText(int index, int field) const {
    // Any field but 0 reads as empty.
    return field == 0 ? Items(index)->Name : QString();
}

void TGasses::SaveItem(TxmlNode* node, int index) {
    node->SetValue(Items(index)->Name);
}

void TGasses::LoadItem(TxmlNode* node) {
    // The list receives the library's own gas object rather than a copy; a name without a match
    // adds nothing.
    if (TGas* gas = Library().FindGas(node->GetValue()))
        Add(gas);
}

TGasses& GasLibrary() {
    // Never destroyed: scans anywhere may still refer to its gases while the process ends, and
    // the register of live items it uses may be gone by then.
    static TGasses* library = new TGasses(true, nullptr);
    return *library;
}

void TIngredient::Assign(const TkzObject* Source) {
    if (const auto* ingredient = dynamic_cast<const TIngredient*>(Source)) {
        // Only the pointer is copied, so both entries then refer to the same library gas.
        Gas = ingredient->Gas;
        Amount = ingredient->Amount;
        MaxAmount = ingredient->MaxAmount;
        Confidence = ingredient->Confidence;
        return;
    }
    TkzObject::Assign(Source);
}

TGassesComposition::TGassesComposition(TGasses* Library)
    : TAdvancedListOf<TIngredient>(true)
    , FLibrary(Library) {
    xmlSubListName = QStringLiteral("Ingredients");
    xmlItemName = QStringLiteral("Ingredient");
}

void TGassesComposition::Clear() {
    TAdvancedListOf<TIngredient>::Clear();
    // With no entries left, every percent is unassigned again.
    Unknown = 100;
}

TIngredient* TGassesComposition::IngredientOf(const TGas* Gas) const {
    // Matches by pointer identity, not by name.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->Gas == Gas)
            return Items(i);
    return nullptr;
}

namespace {

// Where an entry of `amount` belongs among the others, largest first; after those of equal amount.
int SortedPosition(const TGassesComposition& composition, const TIngredient* self, double amount) {
    // Counts the other entries whose amount is at least `amount`. Example: with amounts 50, 30, 30
    // and 10, a new 30 gets position 3, after both existing 30s.
    int position = 0;
    for (int i = 0; i < composition.Count(); ++i) {
        const TIngredient* other = composition.Items(i);
        // Leaving out `self` lets an entry that is being moved be ranked among the others only.
        if (other != self && other->Amount >= amount)
            ++position;
    }
    return position;
}

}  // namespace

TIngredient* TGassesComposition::AddIngredient(TGas* Gas, double Amount, double Confidence) {
    TIngredient* ingredient = IngredientOf(Gas);
    if (ingredient != nullptr) {
        const double oldAmount = ingredient->Amount;
        const double total = oldAmount + Amount;
        // Entries that cancel out leave no weight to average the confidence by; it then stays.
        if (total != 0)
            ingredient->Confidence = (ingredient->Confidence * oldAmount + Amount * Confidence) / total;
        ingredient->Amount = total;
        // Example: with amounts 40, 30 and 20, adding 15 to the 20 gives 35; only the 40 among the
        // others is at least 35, so the entry moves to index 1.
        Move(IndexOf(ingredient), SortedPosition(*this, ingredient, total));
        Changed();
    } else {
        ingredient = new TIngredient(Gas, Amount, Confidence);
        Insert(SortedPosition(*this, nullptr, Amount), ingredient);
    }
    // Unknown falls by Amount in both branches, so a negative Amount raises it again.
    Unknown -= Amount;
    return ingredient;
}

QString TGassesComposition::GetItemText(int index, int field) const {
    const TIngredient* ingredient = Items(index);
    // An entry without a gas shows an empty name.
    return field == 0 && ingredient->Gas != nullptr ? ingredient->Gas->Name : QString();
}

void TGassesComposition::SaveHeader(TxmlNode* node) {
    // Unknown goes into the list's header, apart from the entries.
    node->Write(QStringLiteral("Unknown"), studynumbers::CompositionNumberText(Unknown));
}

void TGassesComposition::SaveItem(TxmlNode* node, int index) {
    const TIngredient* ingredient = Items(index);
    node->Write(kNameElement, ingredient->Gas != nullptr ? ingredient->Gas->Name : QString());
    node->Write(kAmountElement, studynumbers::CompositionNumberText(ingredient->Amount));
    node->Write(kConfidenceElement, studynumbers::CompositionNumberText(ingredient->Confidence));
}

void TGassesComposition::LoadItem(TxmlNode* node) {
    const QString name = node->SubNodeValue(kNameElement);
    TGasses& library = FLibrary != nullptr ? *FLibrary : GasLibrary();
    TGas* gas = library.FindGas(name);
    // A name the scan's own library lacks may be in the process-wide one already; the library
    // then keeps one gas of that name.
    if (gas == nullptr && &library != &GasLibrary())
        gas = GasLibrary().FindGas(name);
    if (gas == nullptr) {
        // Neither library has the name, so the new gas goes into the process-wide library, which
        // owns its gases.
        gas = new TGas(name);
        GasLibrary().Add(gas);
    }
    // Going through AddIngredient re-sorts the entries and lowers Unknown by each loaded amount.
    AddIngredient(gas, node->SubNodeDoubleValue(kAmountElement),
                  node->SubNodeDoubleValue(kConfidenceElement));
}
