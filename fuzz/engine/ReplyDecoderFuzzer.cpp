// Arbitrary reply bytes through every decoder of the READ family (and the raw reading), at
// protocol versions with and without the later layouts. No decoder may read past the data.
#include <cstddef>
#include <cstdint>
#include <memory>

#include <QHash>

#include "engine/CommandTable.h"
#include "engine/vexoInterface.h"
#include "foundation/Exceptions.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    enginefuzz::EnsureApplication();
    static auto* engine = [] {
        auto* e = new TVexoConnection(nullptr, std::make_unique<enginetest::TTestHead>());
        e->PlainSleep = [](int) {};
        return e;
    }();
    const QByteArray reply(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    for (const int protocol : {0, 6, 8}) {
        for (const TCommandRow* row : vexo::AllCommandRows()) {
            if (!row->Reply || (row->Family != cfRead && row->Code != 0x01)) {
                continue;
            }
            engine->Commands().Clear();
            engine->Commands().Protocol = protocol;
            TVexoCommand* command = row->Family == cfRead ? engine->Commands().AddCommand(TextFor(*row))
                                                          : engine->Commands().AddCommand(row->Code);
            command->Resolve();
            command->SetAnsiResponse(reply);
            TCommandContext context{*engine, *command};
            QString text;
            try {
                row->Reply(context, text);
            } catch (const Exception&) {
                // A decoder may refuse what it cannot read; it must not read past it.
            }
        }
    }
    engine->Commands().Clear();
    return 0;
}
