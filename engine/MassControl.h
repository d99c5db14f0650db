// The quadrupole's tuning: the conversion factors from mass to the RF and DC DAC words, the
// DC DAC pair calibration, the words last sent, and the mass they stand for. SET MASS, SET
// DACS, READ DACS and the alignment commands call in here.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "engine/CommandTable.h"
#include "foundation/DateTime.h"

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
    double MassMult = 300;
    double MassOffset = 0;
    double LowMassMult = 2500;
    double LowMassOffset = 0;
    double FullDCMult = 200;
    double FullDCOffset = 0;
    double LowDCMult = 200;
    double LowDCOffset = 0;
    double LowMassChangeover = 0;
    double PoleBias = 0;  // V
    int DCIntercept = 32768;
    double DCdacAMult = 1;
    double DCdacAOffset = 0;
    double DCdacBMult = 1;
    double DCdacBOffset = 0;
    bool RF_Only = false;
    double LastMass = -1;  // -1: none set since connecting
    quint16 LastMassInt = 0;
    double MassChange = 0;
    TDacs Dacs;
    TDateTime LastDacSetTime = 0;
    TDacMode DacMode = dmTable;
    QString OriginalDacAlignment;
    QString OriginalDCAlignment;

    // The request parameters for the DAC words (DC rod A and B from d1 and d2, the pole bias
    // split across them), which become `Dacs`.
    QByteArray SetDACs(double D1, double D2, double PoleBias, bool MassMode, double Mass, double RF,
                       double Intercept);

    // Row steps.
    // SET MASS mass [AUTOCENTER].
    static void ParseSetMass(TCommandContext& Context);
    // SET DACS and READ ADC_SET_DACS: two to four words, each 0..65535.
    static void ParseDacWords(TCommandContext& Context);
    static TPrepareResult PrepareSetMass(TCommandContext& Context);
    static TPrepareResult PrepareSetDacs(TCommandContext& Context);
    static TPrepareResult PrepareReadAdcSetMass(TCommandContext& Context);
    static TReplyResult ReplyReadDacs(TCommandContext& Context, QString& Reply);
    static TReplyResult ReplyDacAlignment(TCommandContext& Context, QString& Reply);
    static TReplyResult ReplyDcAlignment(TCommandContext& Context, QString& Reply);
};
