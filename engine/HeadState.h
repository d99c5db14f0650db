// What the engine knows of the head and of the settings it applies to readings: set by the
// replies of READ commands and by the SET commands, reset in part by each connect. This is
// the one place for it: the queue, the link cycle and the command rows keep none of their own.
#pragma once

#include <memory>

#include <QByteArray>
#include <QString>

#include "engine/AnalogueScan.h"
#include "engine/TurboGainDecimation.h"
#include "engine/vexoFAT.h"
#include "foundation/DateTime.h"
#include "foundation/kzTypes.h"

// The mass a DAC setting stands for and its RF and DC words.
struct TMassAndDACs {
    double Mass = 0;
    quint32 RF = 0;
    quint32 DC = 0;
};

// The units a reading is reported in.
enum TUnits { uPercentage, uVolts, uPressure, uRaw, uAmps };

// All of it but the mirror of the head's file table, as a plain value: an engine can start from
// what another one learnt of the same head.
struct THeadFacts {
    // What the head told of itself: its protocol version (0: not read since the connect) and
    // the raw replies of READ VERSION and READ ID.
    int Protocol = 0;
    QByteArray RawVersion;
    QByteArray RawID;

    TAmpGain CurrentGain = ag100M;
    int CurrentSampleRate = -1;  // -1: unknown
    bool SampleRateChanged = false;
    bool EmissionIsOn = false;
    int Filament = 0;
    bool InDegas = false;
    double RFFrequency = 0;  // MHz; 0: not set
    bool RFGainLow = false;
    bool RFGainChanged = false;
    int SEMVoltage = 0;
    bool SemActive = false;
    bool SEMChanged = false;
    TUnits Units = uRaw;
    double SetMassDelay = 0;
    double MinMassChange = 0;
    QString ReadingFormat = QStringLiteral("%0.16e");
    double PressureMultiplier = 1;
    double PressureOffset = 0;
    QString GainAlignment;  // the text of the gain alignment last given

    // Readings.
    bool MaskLowFaraday = true;  // low Faraday readings at low masses are raised to the floor
    bool UseReadAndSet = true;   // a scan reads a point and moves to the next in one request
    bool InLeakScan = false;
    bool CachedAutoCenter = false;  // the last SET MASS ... AUTOCENTER went to a stored centre
    double LastRawRead = 0;
    double PrevRawRead = 0;

    // From the head's replies.
    double Temperature = 0;
    TDateTime TemperatureTime = 0;
    double RFTargetTemperature = 0;
    double RFTemperature = 0;
    TDateTime RFTemperatureTime = 0;
    bool HighTemperature = false;  // the last SET EMISSION found the head too warm
    bool DegasEnabled = false;
    int LastInterlock = 0;
    double LastFilMonitor = 0;
    QString RF_SoftwareVersion;
    bool RFTempLocked = false;
    TRFTestStatus RFTestStatus = rstsUnknown;
    TDateTime RFTestTime = 0;

    // The converter setting the head has (turbo 0: unknown) and whether it still needs its
    // calibration.
    TTurboGainDecimation CurrentTGD = [] {
        TTurboGainDecimation unknown;
        unknown.Clear();
        return unknown;
    }();
    bool SetCal = false;

    // The mass the head is set to and the one being sent.
    TMassAndDACs CurrentMassInfo;
    TMassAndDACs SendingMassInfo;
    // The running analogue scan.
    TASCAN ASCAN;
};

struct THeadState : THeadFacts {
    // The mirror of the head's file table.
    std::unique_ptr<TFat> FAT = std::make_unique<TFat>();
};
