// Arbitrary reply bytes through one decoder of the READ family (or the raw reading), at a
// protocol version before, between or after the layout changes: the first byte picks the
// decoder, the second the protocol version, the rest is the reply. No decoder may read past the data.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QHash>

#include "engine/CommandTable.h"
#include "engine/vexoInterface.h"
#include "foundation/Exceptions.h"
#include "fuzz/FuzzOptions.h"
#include "fuzz/engine/FuzzSupport.h"
#include "tests/engine/TestHead.h"

namespace {

// Parameters that make each READ row parse.
QString TextFor(const TCommandRow& Row) {
    const QString name = QString::fromLatin1(Row.Name);
    static const QHash<QString, QString> params = {
        {QStringLiteral("FILAMENT_TEST"), QStringLiteral("1")},
        {QStringLiteral("REGISTER"), QStringLiteral("4")},
        {QStringLiteral("3REGISTERS"), QStringLiteral("4")},
        {QStringLiteral("ADC_SET_DACS"), QStringLiteral("1 2")},
        {QStringLiteral("ADC_SET_MASS"), QStringLiteral("28")},
    };
    return QStringLiteral("READ %1 %2").arg(name, params.value(name));
}

// The rows with a reply decoder: the READ family and the raw reading.
const std::vector<const TCommandRow*>& DecoderRows() {
    static const std::vector<const TCommandRow*> rows = [] {
        std::vector<const TCommandRow*> found;
        for (const TCommandRow* row : vexo::AllCommandRows()) {
            if (row->Reply && (row->Family == cfRead || row->Code == 0x01)) {
                found.push_back(row);
            }
        }
        return found;
    }();
    return rows;
}

// Protocol versions up to one past the newest layout change, so every layout is reached.
constexpr int ProtocolVersions = 10;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    enginefuzz::EnsureApplication();
    static auto* engine = [] {
        auto* e = new TVexoConnection(nullptr, std::make_unique<enginetest::TTestHead>());
        e->PlainSleep = [](int) {};
        return e;
    }();
    if (Size < 2) {
        return 0;
    }
    const auto& rows = DecoderRows();
    const TCommandRow* row = rows[Data[0] % rows.size()];
    const int protocol = Data[1] % ProtocolVersions;
    const QByteArray reply(reinterpret_cast<const char*>(Data + 2), static_cast<qsizetype>(Size - 2));

    engine->Commands().Clear();
    engine->Head.Protocol = protocol;
    TVexoCommand* command = row->Family == cfRead ? engine->Commands().AddCommand(TextFor(*row))
                                                  : engine->Commands().AddCommand(row->Code);
    command->Resolve();
    command->SetAnsiResponse(reply);
    TCommandContext context = engine->CommandContext(*command);
    QString text;
    try {
        row->Reply(context, text);
    } catch (const Exception&) {
        // A decoder may refuse what it cannot read; it must not read past it.
    }
    engine->Commands().Clear();
    return 0;
}
