/*
 * Gathers every command table into one registry, built on first use, and answers lookups by family
 * and name or by code. Rows keeps every row in table order. The two hashes keep only the first row
 * seen for each key, so a later duplicate never replaces it.
 */
#include "engine/CommandTable.h"

#include <QHash>
#include <QList>

#include "engine/VexoCommand.h"

namespace vexo {

namespace {

struct TRegistry {
    QList<const TCommandRow*> Rows;
    QHash<QString, const TCommandRow*> ByName;  // key: family digit + name
    QHash<int, const TCommandRow*> ByCode;

    // Prefixing the family number keeps the same name apart in different families.
    static QString Key(TCommandFamily Family, const QString& Name) { return QString::number(Family) + Name; }

    void Take(std::span<const TCommandRow> Table) {
        for (const TCommandRow& row : Table) {
            Rows.append(&row);
            const QString name = QString::fromLatin1(row.Name);
            if (!name.isEmpty() && !ByName.contains(Key(row.Family, name))) {
                ByName.insert(Key(row.Family, name), &row);
            }
            // Aliases share their code; the first row of a code handles it.
            if (!ByCode.contains(row.Code)) {
                ByCode.insert(row.Code, &row);
            }
        }
    }
};

const TRegistry& Registry() {
    // A function-local static is initialised once, and the order of these Take calls decides which
    // row wins a shared name or code.
    static const TRegistry registry = [] {
        TRegistry r;
        r.Take(ReadCommandRows());
        r.Take(SetCommandRows());
        r.Take(OtherVerbRows());
        r.Take(EngineStepRows());
        return r;
    }();
    return registry;
}

}  // namespace

const TCommandRow* FindCommandRow(TCommandFamily Family, const QString& Name) {
    return Registry().ByName.value(TRegistry::Key(Family, Name), nullptr);
}

const TCommandRow* CommandRowForCode(int Code) {
    return Registry().ByCode.value(Code, nullptr);
}

std::span<const TCommandRow* const> AllCommandRows() {
    const auto& rows = Registry().Rows;
    // The span points into the static registry's list, which is never changed after it is built.
    return {rows.constData(), static_cast<size_t>(rows.size())};
}

QString UnknownCommandReply() {
    return QStringLiteral("!Error: unknown command");
}

TPrepareResult NotAvailable(TCommandContext& Context) {
    Context.Command.Finished(UnknownCommandReply());
    return prProceed;
}

}  // namespace vexo
