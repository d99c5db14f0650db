// The root class of the system's own model objects, the enumerations several subsystems
// share (all stored and sent by their ordinal), and the amplifier gain texts.
#pragma once

#include <QString>

class TkzObject {
public:
    TkzObject() = default;
    virtual ~TkzObject() = default;

    // Copies the state of Source; every class that is ever copied overrides it. The base
    // raises "TkzObject.Assign not implemented for this object.".
    virtual void Assign(const TkzObject* Source);

protected:
    // Copying through the base would slice; subclasses copy through Assign.
    TkzObject(const TkzObject&) = default;
    TkzObject& operator=(const TkzObject&) = default;
};

enum TInstrumentState { isIdle, isAttached, isConnected, isSeized };
enum TAmpGain { ag100G, ag10G, ag1G, ag100M };
enum TTrendType { ttSimple, ttAdvanced, ttAnalysis, ttGasCalProfile };
enum TStudyKind {
    skUnknown,
    skHistogram,
    skAnalogue,
    skMIM,
    skTrends,
    skLibraryTrends,
    skScript,
    skReadings
};
enum TSmallDisplayType { sdtScientific, sdtPartsPer };
enum TFilterType { ftNone, ftAveraging, ftFourier };
enum TInstrumentSettingsKind { iskAmp, iskAutorange, iskLens, iskRF, iskInlet, iskOverall };

// "100G", "10G", "1G", "100M": the gain in volts per ampere.
QString AmpGainText(TAmpGain Gain);
// The TAmpGain ordinal of the text (exact, case-sensitive); 4 when it is none of them.
int AmpGainFromText(const QString& Text);
// The head's gain codes 8, 9, 10, 11 are "100M", "1G", "10G", "100G"; any other code raises
// "Unknown gain value".
QString GainCodeToText(int Code);
// The same codes as TAmpGain; any other code is ag100M.
TAmpGain GainCodeToAmpGain(int Code);

QString BoolToText(bool B);
bool TextToBool(const QString& Text);
QString YesNoText(bool B);

// The settings document's group element of each kind ("ELECTROMETER_SETTINGS", ...).
QString InstrumentSettingsGroupName(TInstrumentSettingsKind Kind);

// Whether the x values of a study of this kind are date-times rather than masses.
bool IsTimeStudyKind(TStudyKind Kind);
