#include "engine/MassControl.h"

#include <algorithm>
#include <cmath>
#include <gsl/gsl_fit.h>

#include "engine/AutoCentering.h"
#include "engine/CommandCodes.h"
#include "engine/CommandSteps.h"
#include "engine/ElectrometerReadings.h"
#include "engine/HeadState.h"
#include "engine/InstrumentConfig.h"
#include "engine/VexoCommands.h"
#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"

namespace {

constexpr double WordMax = 65535;
// The pole bias spans the whole DC word over 120 V.
constexpr double PoleBiasSpan = 120;
// Masses closer than this are the same setting.
constexpr double SameMass = 0.001;
// Where the changeover goes when a mass would need more RF than the full range gives.
constexpr double ChangeoverBelowMass = 0.1;
// dmNone: RF per amu and the DC/RF ratio.
constexpr double FixedRFPerAmu = 100;
constexpr double FixedDCPerRF = 0.35;
// DC is never computed for less than this mass: below it the zero peak dominates.
constexpr double MinDCMass = 0.75;

// Rounded half to even and limited to a word; a value that is no number gives 0.
quint16 WordOf(double Value) {
    if (!std::isfinite(Value)) {
        return 0;
    }
    return static_cast<quint16>(std::clamp(std::nearbyint(Value), 0.0, WordMax));
}

bool HasAutoCenter(const TVexoCommand& Command) {
    return std::any_of(Command.slParams.begin(), Command.slParams.end(), [](const QString& parameter) {
        return parameter.compare(QLatin1String("AUTOCENTER"), Qt::CaseInsensitive) == 0;
    });
}

// What both SET MASS and READ ADC_SET_MASS do before their request goes out. ReadAndSet: the
// request reads at the present tuning and then sets the new words (opcode 0x4B); it is sent even
// when the mass is already set, because the reading is what it is for.
TPrepareResult Tune(TCommandContext& Context, bool ReadAndSet) {
    TVexoCommand& command = Context.Command;
    TMassControl& control = Context.MassControl;
    THeadState& head = Context.Head;

    if (!ReadAndSet && command.Stage == 0) {
        head.CachedAutoCenter = false;
        if (HasAutoCenter(command)) {
            if (const TAutoCenteredMass* centre =
                    Context.AutoCenteredMasses.FreshItemForMass(command.Mass, Now())) {
                command.Mass = centre->Location;
                head.CachedAutoCenter = true;
                Context.AutoCentering.BestMass = centre->Location;
            }
        }
    }
    const double mass = command.Mass;
    control.MassChange = std::abs(mass - control.LastMass);
    if (!ReadAndSet && control.MassChange < SameMass) {
        command.Finished(QStringLiteral("OK"));
        return prProceed;
    }
    control.LastMassInt = WordOf(std::max(mass, 0.0) * 100);

    // The RF amplifier has two ranges; crossing the changeover switches it, with the filter
    // parked mid-scale meanwhile and one reading to let the amplifier settle. Once per command:
    // the mass is tuned afterwards whatever the range switch left.
    const bool low = mass < control.LowMassChangeover;
    const bool high = mass > control.LowMassChangeover;
    if (command.Stage == 0 && ((low && !head.RFGainLow) || (high && head.RFGainLow))) {
        return vexo::RunFirst(Context,
                              {QStringLiteral("SET DACS $8000 $8000 0 $8000"),
                               low ? QStringLiteral("SET RF_GAIN LOW") : QStringLiteral("SET RF_GAIN HIGH"),
                               QStringLiteral("READ ELECTROMETER")});
    }
    if (head.RFGainChanged) {
        Context.Readings.PreviousFinal = 0;
        Context.Readings.TempAutoSettle();
        head.RFGainChanged = false;
    }

    if (control.DacMode == dmInstrument && !ReadAndSet) {
        command.SetRequest(vexo::opSetMass, vexo::Word(control.LastMassInt));
        return prProceed;
    }
    double rf = 0;
    double dc = 0;
    control.DacWordsFor(mass, rf, dc);
    const QByteArray params = control.SetDACs(dc, dc, control.PoleBias, true, mass, rf, control.DCIntercept);
    command.SetRequest(ReadAndSet ? vexo::opReadSetDacs : vexo::opSetAllDacs, params);
    return prProceed;
}

}  // namespace

QByteArray TMassControl::SetDACs(double D1, double D2, double PoleBias, bool MassMode, double Mass, double RF,
                                 double Intercept) {
    LastDacSetTime.Touch();
    LastMassInt = Mass < 0 ? 0 : WordOf(Mass * 100);
    if (MassMode) {
        D2 = WordOf((D1 * DCdacAMult + DCdacAOffset - DCdacBOffset) / DCdacBMult);
    }
    const double g = PoleBias * WordMax / PoleBiasSpan;
    const quint16 word1 = RF_Only ? 0 : WordOf(D1 + g);
    const quint16 word2 = RF_Only ? 0 : WordOf(D2 - g);
    Dacs = {word1, word2, WordOf(Intercept), WordOf(RF)};
    QByteArray params;
    params.reserve(8);
    for (const quint16 word : {Dacs.dac1, Dacs.dac2, Dacs.dac3, Dacs.dac4}) {
        params.append(static_cast<char>(word >> 8));
        params.append(static_cast<char>(word & 0xFF));
    }
    return params;
}

void TMassControl::DacWordsFor(double Mass, double& RF, double& DC) {
    for (int pass = 0; pass < 2; ++pass) {
        const TDacTable& table = Mass > LowMassChangeover ? DacTableHigh : DacTableLow;
        if (DacMode == dmTable && table.Count < 2) {
            DacMode = dmServer;
        }
        switch (DacMode) {
        case dmTable:
            table.Interpolate(Mass, RF, DC);
            break;
        case dmNone:
            RF = Mass * FixedRFPerAmu;
            DC = RF * FixedDCPerRF;
            break;
        case dmServer:
        case dmInstrument:  // a read-and-set request needs the words even when the head tunes
            if (Mass < LowMassChangeover && LowMassMult != 0) {
                RF = Mass * LowMassMult + LowMassOffset;
                DC = std::max(Mass, MinDCMass) * LowDCMult + LowDCOffset;
            } else {
                RF = Mass * MassMult + MassOffset;
                DC = std::max(Mass, MinDCMass) * FullDCMult + FullDCOffset;
            }
            break;
        }
        // More RF than the full range gives, and no changeover yet: the masses below this one
        // are the low range's from now on.
        if (pass == 0 && RF > WordMax && LowMassChangeover == 0) {
            LowMassChangeover = Mass - ChangeoverBelowMass;
            continue;
        }
        break;
    }
    RF = std::isfinite(RF) ? std::clamp(RF, 0.0, WordMax) : 0;
    DC = std::isfinite(DC) ? std::clamp(DC, 0.0, WordMax) : 0;
}

bool TMassControl::FitModel(const TDacTable& Table, bool High) {
    if (Table.Count < 2) {
        return true;
    }
    double masses[TDacTable::MaxRows];
    double rf[TDacTable::MaxRows];
    double dc[TDacTable::MaxRows];
    const auto count = static_cast<size_t>(Table.Count);
    for (size_t i = 0; i < count; ++i) {
        masses[i] = Table.Items[i].Mass;
        rf[i] = Table.Items[i].RF;
        dc[i] = Table.Items[i].DC;
    }
    double rfOffset = 0, rfSlope = 0, dcOffset = 0, dcSlope = 0, cov00 = 0, cov01 = 0, cov11 = 0, sumsq = 0;
    gsl_fit_linear(masses, 1, rf, 1, count, &rfOffset, &rfSlope, &cov00, &cov01, &cov11, &sumsq);
    gsl_fit_linear(masses, 1, dc, 1, count, &dcOffset, &dcSlope, &cov00, &cov01, &cov11, &sumsq);
    // Rows all at one mass give no line.
    if (!std::isfinite(rfOffset) || !std::isfinite(rfSlope) || !std::isfinite(dcOffset) ||
        !std::isfinite(dcSlope)) {
        return false;
    }
    if (High) {
        MassMult = rfSlope;
        MassOffset = rfOffset;
        FullDCMult = dcSlope;
        FullDCOffset = dcOffset;
    } else {
        LowMassMult = rfSlope;
        LowMassOffset = rfOffset;
        LowDCMult = dcSlope;
        LowDCOffset = dcOffset;
    }
    return true;
}

void TMassControl::ExtendTable(TDacTable& Table) const {
    // One row beyond the calibration, continuing its last step four times over.
    if (Table.Count >= 3) {
        const TDacRow& before = Table.Items[static_cast<size_t>(Table.Count - 2)];
        const TDacRow& last = Table.Last();
        Table.Add({last.Mass + 4 * (last.Mass - before.Mass), last.RF + 4 * (last.RF - before.RF),
                   last.DC + 4 * (last.DC - before.DC)});
    }
    // Then the model of the range each mass falls in, so that a scan to the top of the mass
    // range interpolates rather than extrapolates. A full table stops the extension there.
    while (Table.Count >= 1 && Table.Last().Mass < ExtendTablesTo && !Table.Full()) {
        const double mass = Table.Last().Mass + ExtensionStep;
        if (mass >= LowMassChangeover) {
            Table.Add({mass, mass * MassMult + MassOffset, mass * FullDCMult + FullDCOffset});
        } else {
            Table.Add({mass, mass * LowMassMult + LowMassOffset, mass * LowDCMult + LowDCOffset});
        }
    }
}

bool TMassControl::SetDacAlignment(const QString& Text) {
    static const QString separator = QStringLiteral("===");
    OriginalDacAlignment = Text;
    const qsizetype split = Text.indexOf(separator);
    const QString lowText = split < 0 ? Text : Text.left(split);
    QString highText;
    if (split >= 0) {
        highText = Text.mid(split + separator.size());
        if (const qsizetype end = highText.indexOf(separator); end >= 0) {
            highText.truncate(end);
        }
    }

    // A low table that does not read is left empty and the high table is not touched.
    TDacTable low;
    if (!vexo::ParseDacTable(lowText, low) || !FitModel(low, false)) {
        DacTableLow.Clear();
        return false;
    }
    TDacTable high;
    bool highRead = true;
    if (split >= 0) {
        highRead = vexo::ParseDacTable(highText, high) && FitModel(high, true);
        if (!highRead) {
            high.Clear();
        }
    }
    // Both fits are in place before either table is extended: the low table's extension
    // crosses into the full range.
    ExtendTable(low);
    DacTableLow = low;
    if (low.Count > 0) {
        DacMode = dmTable;
    }
    if (split >= 0) {
        ExtendTable(high);
        DacTableHigh = high;
        if (high.Count > 0) {
            DacMode = dmTable;
        }
    }
    return highRead;
}

void TMassControl::ParseSetMass(TCommandContext& Context) {
    Context.Command.Mass = Context.Command.ParamAsDouble(0);
}

TPrepareResult TMassControl::PrepareSetMass(TCommandContext& Context) {
    return Tune(Context, false);
}

TReplyResult TMassControl::ReplySetMass(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    Context.MassControl.LastMass = Context.Command.Mass;
    return rrDone;
}

TPrepareResult TMassControl::PrepareReadAdcSetMass(TCommandContext& Context) {
    return Tune(Context, true);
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

TPrepareResult TMassControl::PrepareSetDacs(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    if (Context.Readings.ADCInput < 0 && command.Stage == 0) {
        return vexo::RunFirst(Context, {QStringLiteral("SET ADC_INPUT 0")});
    }
    TMassControl& mass = Context.MassControl;
    QList<quint16> words;
    for (int i = 0; i < command.ParamCount; ++i) {
        words.append(command.ParamAsWord(i));
    }
    QByteArray params;
    switch (words.size()) {
    case 2:  // RF, DC on both rods
        params =
            mass.SetDACs(words[1], words[1], mass.PoleBias, false, mass.LastMass, words[0], mass.DCIntercept);
        break;
    case 3:  // RF, DC on both rods, the mass they stand for
        params = mass.SetDACs(words[1], words[1], mass.PoleBias, false, words[2], words[0], mass.DCIntercept);
        break;
    case 4:  // rod A, rod B, intercept, RF
        params = mass.SetDACs(words[0], words[1], mass.PoleBias, false, mass.LastMass, words[3], words[2]);
        break;
    default:
        throw Exception(QStringLiteral("Incorrect number of parameters"));
    }
    command.SetRequest(
        command.VexoCommandType == vexo::opReadSetDacs ? vexo::opReadSetDacs : vexo::opSetAllDacs, params);
    return prProceed;
}

TReplyResult TMassControl::ReplySetDacs(TCommandContext& Context, QString& Reply) {
    Q_UNUSED(Reply);
    Context.MassControl.DacWordsSet();
    return rrDone;
}

TReplyResult TMassControl::ReplyReadDacs(TCommandContext& Context, QString& Reply) {
    const TDacs& dacs = Context.MassControl.Dacs;
    Reply = Format(QStringLiteral("%d %d %d %d"),
                   {int(dacs.dac1), int(dacs.dac2), int(dacs.dac3), int(dacs.dac4)});
    return rrDone;
}

TReplyResult TMassControl::ReplyDacAlignment(TCommandContext& Context, QString& Reply) {
    // Centres found on the old mass scale are no longer where the peaks are.
    Context.AutoCenteredMasses.Clear();
    if (Context.MassControl.SetDacAlignment(Context.Command.OriginalParams)) {
        Context.Config.dacAlignment = Context.Command.OriginalParams;
    } else {
        Reply = QStringLiteral("failed");
    }
    return rrDone;
}

TReplyResult TMassControl::ReplyDcAlignment(TCommandContext& Context, QString& Reply) {
    TMassControl& mass = Context.MassControl;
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
