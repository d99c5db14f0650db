/*
 * Converts the shared enumerations to and from their texts and codes. Gain texts are indexed by
 * the TAmpGain ordinal. The head's gain codes go through a small table of code and TAmpGain pairs
 * and then to the gain text.
 */
#include "foundation/kzTypes.h"

#include <array>

#include "foundation/Exceptions.h"

namespace {

// The order must follow TAmpGain, from ag100G to ag100M.
constexpr std::array<const char16_t*, 4> kAmpGainTexts = {u"100G", u"10G", u"1G", u"100M"};

struct GainCode {
    int Code;
    TAmpGain Gain;
};
// The codes rise as the gain falls; FindGainCode searches this table from the start.
constexpr GainCode kGainCodes[] = {{8, ag100M}, {9, ag1G}, {10, ag10G}, {11, ag100G}};

constexpr std::array<const char16_t*, 6> kSettingsGroupNames = {
    u"ELECTROMETER_SETTINGS", u"AUTORANGE_SETTINGS", u"LENS_SETTINGS",
    u"RF_SETTINGS",           u"INLET_SETTINGS",     u"OVERALL_SETTINGS"};

const GainCode* FindGainCode(int code) {
    for (const GainCode& entry : kGainCodes) {
        if (entry.Code == code) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

void TkzObject::Assign(const TkzObject*) {
    // Any class that does not override Assign raises when it is copied.
    throw Exception(QStringLiteral("TkzObject.Assign not implemented for this object."));
}

QString AmpGainText(TAmpGain Gain) {
    // An ordinal read from a file may lie outside the enumeration.
    if (size_t(Gain) >= kAmpGainTexts.size()) {
        throw Exception(QStringLiteral("Unknown gain value"));
    }
    return QString::fromUtf16(kAmpGainTexts[size_t(Gain)]);
}

int AmpGainFromText(const QString& Text) {
    for (size_t i = 0; i < kAmpGainTexts.size(); ++i) {
        if (Text == QStringView(kAmpGainTexts[i])) {
            return int(i);
        }
    }
    // Not found gives 4, one past the last ordinal, so callers can tell it apart from every valid
    // gain.
    return int(kAmpGainTexts.size());
}

QString GainCodeToText(int Code) {
    const GainCode* entry = FindGainCode(Code);
    if (entry == nullptr) {
        throw Exception(QStringLiteral("Unknown gain value"));
    }
    return AmpGainText(entry->Gain);
}

TAmpGain GainCodeToAmpGain(int Code) {
    const GainCode* entry = FindGainCode(Code);
    // An unknown code falls back to ag100M here, whereas GainCodeToText raises for the same code.
    return entry == nullptr ? ag100M : entry->Gain;
}

QString BoolToText(bool B) {
    return B ? QStringLiteral("true") : QStringLiteral("false");
}

bool TextToBool(const QString& Text) {
    // Case-insensitive, so "TRUE" and "True" both give true.
    return Text.toLower() == u"true";
}

QString YesNoText(bool B) {
    return B ? QStringLiteral("yes") : QStringLiteral("no");
}

QString InstrumentSettingsGroupName(TInstrumentSettingsKind Kind) {
    // An ordinal outside the table gives an empty string instead of raising.
    return size_t(Kind) < kSettingsGroupNames.size() ? QString::fromUtf16(kSettingsGroupNames[size_t(Kind)])
                                                     : QString();
}

bool IsTimeStudyKind(TStudyKind Kind) {
    return Kind == skTrends || Kind == skLibraryTrends;
}
