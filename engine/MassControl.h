// The quadrupole's tuning: how a mass becomes the four DAC words the head sets (DC rod A, DC
// rod B, DC intercept, RF), in the four DAC modes, with the switch between the low-mass and the
// full RF range; the DAC tables and the linear model fitted to the DAC alignment; the DC DAC
// pair calibration; the words last sent and the mass they stand for. SET MASS, SET DACS,
// READ ADC_SET_MASS, READ ADC_SET_DACS, READ DACS and the alignment commands call in here.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "engine/CommandTable.h"
#include "engine/DacTable.h"
#include "engine/EventStamp.h"
#include "foundation/DateTime.h"

// dmTable: interpolate in the DAC tables; dmServer: the linear model; dmInstrument: the head
// computes the words from the mass; dmNone: RF = 100 mass, DC = 0.35 RF.
enum TDacMode { dmTable, dmServer, dmInstrument, dmNone };

// The four words last sent: DC rod A, DC rod B, DC intercept, RF.
struct TDacs {
    quint16 dac1 = 0;
    quint16 dac2 = 0;
    quint16 dac3 = 0;
    quint16 dac4 = 0;
};

class TMassControl {
public:
    // The DAC alignment's tables are extended with model rows up to this mass, 20 amu apart.
    static constexpr double ExtendTablesTo = 300;
    static constexpr double ExtensionStep = 20;

    // RF and DC per amu in the full (high) and the low-mass RF range.
    double MassMult = 300;
    double MassOffset = 0;
    double LowMassMult = 2500;
    double LowMassOffset = 0;
    double FullDCMult = 200;
    double FullDCOffset = 0;
    double LowDCMult = 200;
    double LowDCOffset = 0;
    double LowMassChangeover = 0;  // masses below it use the low range
    double PoleBias = 0;           // V
    int DCIntercept = 32768;
    // The DC DAC pair calibration: rod B's word from rod A's.
    double DCdacAMult = 1;
    double DCdacAOffset = 0;
    double DCdacBMult = 1;
    double DCdacBOffset = 0;
    bool RF_Only = false;
    double LastMass = -1;     // -1: the words stand for no mass (after connecting, after SET DACS)
    quint16 LastMassInt = 0;  // mass * 100
    double MassChange = 0;
    TDacs Dacs;
    TEventStamp LastDacSetTime;
    TDacMode DacMode = dmTable;
    TDacTable DacTableLow;
    TDacTable DacTableHigh;
    QString OriginalDacAlignment;
    QString OriginalDCAlignment;

    // The request parameters for the DAC words, which become `Dacs`: DC rod A and B from D1 and
    // D2 (in mass mode rod B's word follows from rod A's through the pair calibration), the pole
    // bias lifting one rod and lowering the other, the intercept, the RF word.
    QByteArray SetDACs(double D1, double D2, double PoleBias, bool MassMode, double Mass, double RF,
                       double Intercept);
    // RF and DC words (0..65535) for a mass in the present DAC mode. May fall back from dmTable
    // to dmServer, and may move the changeover (see the .cpp).
    void DacWordsFor(double Mass, double& RF, double& DC);
    // SET DAC_ALIGNMENT: reads both tables, fits and extends them. False when a part does not
    // read; see the .cpp for what each table is left holding then.
    bool SetDacAlignment(const QString& Text);
    // The words were set directly: they no longer stand for a mass.
    void DacWordsSet() { LastMass = -1; }

    // Row steps.
    // SET MASS mass [AUTOCENTER].
    static void ParseSetMass(TCommandContext& Context);
    static TPrepareResult PrepareSetMass(TCommandContext& Context);
    static TReplyResult ReplySetMass(TCommandContext& Context, QString& Reply);
    // SET DACS and READ ADC_SET_DACS: two to four words, each 0..65535.
    static void ParseDacWords(TCommandContext& Context);
    static TPrepareResult PrepareSetDacs(TCommandContext& Context);
    static TReplyResult ReplySetDacs(TCommandContext& Context, QString& Reply);
    // READ ADC_SET_MASS mass.
    static TPrepareResult PrepareReadAdcSetMass(TCommandContext& Context);
    static TReplyResult ReplyReadDacs(TCommandContext& Context, QString& Reply);
    static TReplyResult ReplyDacAlignment(TCommandContext& Context, QString& Reply);
    static TReplyResult ReplyDcAlignment(TCommandContext& Context, QString& Reply);

private:
    // The least-squares lines of a table become the model of its range.
    bool FitModel(const TDacTable& Table, bool High);
    void ExtendTable(TDacTable& Table) const;
};
