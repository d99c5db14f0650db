// The little of the gas library the measurement data needs: named gases, lists of gases that
// resolve names in a library, and a gas composition of a scan. Nothing here identifies gases;
// scans carry what a loaded study file held. The process-wide library starts empty and grows
// only when a loaded composition names a gas it does not hold yet.
#pragma once

#include <QString>

#include "foundation/AdvancedList.h"
#include "foundation/kzTypes.h"

class TxmlNode;

class TGas : public TkzObject {
public:
    explicit TGas(const QString& Name = QString())
        : Name(Name) {}

    QString Name;

    void Assign(const TkzObject* Source) override;
};

// A list of gases. The library owns its gases; the lists of a scan refer to gases of a library
// and own none. Persisted as one element Gas per gas, holding its name.
class TGasses : public TAdvancedListOf<TGas> {
public:
    // `Library` is where LoadItem resolves names: nullptr means the process-wide library.
    explicit TGasses(bool DisposeOnDelete, TGasses* Library = nullptr);

    // The gas of that name, without regard to case, or nil.
    TGas* FindGas(const QString& Name) const;
    // The library this list resolves names in.
    TGasses& Library() const;

    // Field 0 is the gas name.
    QString GetItemText(int index, int field) const override;
    void SaveItem(TxmlNode* node, int index) override;
    // Adds the library's gas of the element's name; an unknown name is dropped.
    void LoadItem(TxmlNode* node) override;

private:
    TGasses* FLibrary;
};

// The process-wide gas library. It lives to the end of the process.
TGasses& GasLibrary();

// One entry of a composition: a gas of the library and its share in percent.
class TIngredient : public TkzObject {
public:
    TIngredient(TGas* Gas, double Amount, double Confidence)
        : Gas(Gas)
        , Amount(Amount)
        , MaxAmount(Amount)
        , Confidence(Confidence) {}

    TGas* Gas;  // not owned
    double Amount;
    double MaxAmount;
    double Confidence;

    void Assign(const TkzObject* Source) override;
};

// A gas composition: entries sorted by amount, largest first, and the unassigned remainder
// Unknown (100 when empty). Persisted as Unknown and Ingredients/Ingredient with Name, Amount and
// Confidence.
class TGassesComposition : public TAdvancedListOf<TIngredient> {
public:
    // `Library` resolves the names of loaded entries: nullptr means the process-wide library.
    explicit TGassesComposition(TGasses* Library = nullptr);

    double Unknown = 100;

    // Adds Amount of the gas: an existing entry for the gas takes the sum of the amounts and the
    // amount-weighted confidence; a new entry takes Amount as its MaxAmount too. Unknown loses
    // Amount, and the entries stay sorted by amount.
    TIngredient* AddIngredient(TGas* Gas, double Amount, double Confidence);
    TIngredient* IngredientOf(const TGas* Gas) const;

    // Also resets Unknown to 100.
    void Clear() override;

    QString GetItemText(int index, int field) const override;
    void SaveHeader(TxmlNode* node) override;
    void SaveItem(TxmlNode* node, int index) override;
    // Rebuilds an entry: the gas is looked up by name without regard to case, and a gas the
    // library lacks is created with that name in the process-wide library.
    void LoadItem(TxmlNode* node) override;

private:
    TGasses* FLibrary;
};
