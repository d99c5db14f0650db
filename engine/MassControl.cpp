#include "engine/MassControl.h"

#include <algorithm>
#include <cmath>

#include "engine/CommandCodes.h"
#include "engine/CommandSteps.h"
#include "engine/ElectrometerReadings.h"
#include "engine/vexoInterface.h"
#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"

namespace {

quint16 WordOf(double Value) {
    return static_cast<quint16>(std::clamp(std::nearbyint(Value), 0.0, 65535.0));
}

}  // namespace

QByteArray TMassControl::SetDACs(double D1, double D2, double PoleBias, bool MassMode, double Mass, double RF,
                                 double Intercept) {
    LastDacSetTime = Now();
    LastMassInt = Mass < 0 ? 0 : WordOf(Mass * 100);
    if (MassMode) {
        D2 = std::clamp(std::nearbyint((D1 * DCdacAMult + DCdacAOffset - DCdacBOffset) / DCdacBMult), 0.0,
                        65535.0);
    }
    // The pole bias lifts one DC rod and lowers the other: 120 V spans the whole word.
    const double g = PoleBias * 65535 / 120;
    const quint16 word1 = RF_Only ? 0 : WordOf(D1 + g);
    const quint16 word2 = RF_Only ? 0 : WordOf(D2 - g);
    Dacs = {word1, word2, WordOf(Intercept), WordOf(RF)};
    QByteArray params;
    for (const quint16 word : {Dacs.dac1, Dacs.dac2, Dacs.dac3, Dacs.dac4}) {
        params.append(vexo::Word(word));
    }
    return params;
}

void TMassControl::ParseSetMass(TCommandContext& Context) {
    Context.Command.Mass = Context.Command.ParamAsDouble(0);
}

void TMassControl::ParseDacWords(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    if (command.ParamCount < 2 || command.ParamCount > 4) {
        throw Exception(QStringLiteral("Incorrect number of parameters"));
    }
    for (int i = 0; i < command.ParamCount; ++i) {
        command.ParamAsWord(i);
    }
}

TPrepareResult TMassControl::PrepareSetMass(TCommandContext& Context) {
    // Only the mass is recorded until the mass computation is in place.
    TMassControl& mass = Context.Engine.MassControl();
    mass.LastMass = Context.Command.Mass;
    Context.Command.Finished(QStringLiteral("OK"));
    return prProceed;
}

TPrepareResult TMassControl::PrepareSetDacs(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    if (Context.Engine.Readings().ADCInput < 0 && command.Stage == 0) {
        return vexo::RunFirst(Context, {QStringLiteral("SET ADC_INPUT 0")});
    }
    TMassControl& mass = Context.Engine.MassControl();
    QList<quint16> words;
    for (int i = 0; i < command.ParamCount; ++i) {
        words.append(command.ParamAsWord(i));
    }
    QByteArray params;
    switch (words.size()) {
    case 2:
        params =
            mass.SetDACs(words[1], words[1], mass.PoleBias, false, mass.LastMass, words[0], mass.DCIntercept);
        break;
    case 3:
        params = mass.SetDACs(words[1], words[1], mass.PoleBias, false, words[2], words[0], mass.DCIntercept);
        break;
    case 4:
        params = mass.SetDACs(words[0], words[1], mass.PoleBias, false, mass.LastMass, words[3], words[2]);
        break;
    default:
        throw Exception(QStringLiteral("Incorrect number of parameters"));
    }
    command.SetRequest(
        command.VexoCommandType == vexo::opReadSetDacs ? vexo::opReadSetDacs : vexo::opSetAllDacs, params);
    return prProceed;
}

TPrepareResult TMassControl::PrepareReadAdcSetMass(TCommandContext& Context) {
    return vexo::NotAvailable(Context);
}

TReplyResult TMassControl::ReplyReadDacs(TCommandContext& Context, QString& Reply) {
    const TDacs& dacs = Context.Engine.MassControl().Dacs;
    Reply = Format(QStringLiteral("%d %d %d %d"),
                   {int(dacs.dac1), int(dacs.dac2), int(dacs.dac3), int(dacs.dac4)});
    return rrDone;
}

TReplyResult TMassControl::ReplyDacAlignment(TCommandContext& Context, QString& Reply) {
    Context.Engine.MassControl().OriginalDacAlignment = Context.Command.OriginalParams;
    Reply = vexo::UnknownCommandReply();
    return rrDone;
}

TReplyResult TMassControl::ReplyDcAlignment(TCommandContext& Context, QString& Reply) {
    TMassControl& mass = Context.Engine.MassControl();
    const TVexoCommand& command = Context.Command;
    mass.OriginalDCAlignment = command.OriginalParams;
    if (command.ParamCount == 0) {
        mass.DCdacAMult = 1;
        mass.DCdacBMult = 1;
        mass.DCdacAOffset = 0;
        mass.DCdacBOffset = 0;
        return rrDone;
    }
    // Each factor is applied as it is read: one that does not read leaves the earlier ones.
    double* const factors[] = {&mass.DCdacAMult, &mass.DCdacAOffset, &mass.DCdacBMult, &mass.DCdacBOffset};
    for (int i = 0; i < 4; ++i) {
        try {
            *factors[i] = command.ParamAsDouble(i);
        } catch (const Exception&) {
            Reply = QStringLiteral("failed");
            return rrDone;
        }
    }
    return rrDone;
}
