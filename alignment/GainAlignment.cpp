#include "alignment/GainAlignment.h"

#include <cmath>
#include <cstdlib>

#include "foundation/Exceptions.h"
#include "foundation/ListTeardown.h"
#include "foundation/NumberFormats.h"
#include "foundation/StringUtils.h"

namespace {

// The point every other reading is aligned to: its readings are never corrected, even when
// the text carries an entry for it.
constexpr quint16 kReferenceSEM = 0;
constexpr int kReferenceGain = ag10G;
constexpr quint8 kReferenceDspGain = 4;

// Single characters: two in a row give an empty field, which then fails to convert.
const QString kFieldSeparators = QStringLiteral(" \t\r\n");

// "T" alone is the SEM at its usual 1000 V; "T1500" names the voltage; anything else
// (normally "F") is the SEM off.
quint16 SEMFromField(const QString& field) {
    if (!field.startsWith(u'T'))
        return 0;
    if (field.size() == 1)
        return 1000;
    const double volts = TransportStrToFloat(field.mid(1));
    // Round to the even neighbour, then keep the low 16 bits as a Word assignment does.
    const double rounded = std::nearbyint(volts);
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.2e18)
        throw Exception(QStringLiteral("Invalid floating point operation"));
    return static_cast<quint16>(static_cast<qint64>(rounded));
}

}  // namespace

TGainAlignment::TGainAlignment(bool DisposeOnDelete)
    : TAdvancedListOf<TGainAlignmentItem>(DisposeOnDelete) {}

TGainAlignment::~TGainAlignment() {
    // Cleared here, while DisposeItem is still this class's.
    ClearInDestructor(*this);
}

void TGainAlignment::DisposeItem(int index) {
    PreviousAlignMatch = nullptr;
    TAdvancedListOf<TGainAlignmentItem>::DisposeItem(index);
}

bool TGainAlignment::SetAsString(const QString& s) {
    Clear();
    PreviousAlignMatch = nullptr;
    QString rest = Trim(s);
    if (rest.isEmpty() || (rest[0] != u'F' && rest[0] != u'T'))
        return false;
    QString line;
    try {
        while (!rest.isEmpty() || !line.isEmpty()) {
            if (line.isEmpty()) {
                line = Trim(ExtractLine(rest));
                if (line.isEmpty())
                    continue;
            }
            const quint16 sem = SEMFromField(GetToken(line, kFieldSeparators));
            const int gain = AmpGainFromText(GetToken(line, kFieldSeparators));
            const auto dsp = static_cast<quint8>(LeadingInt(line, TransportFormat()) & 0xFF);
            line = Trim(line);
            const double multiplier = TransportStrToFloat(GetToken(line, kFieldSeparators));
            const double offset = TransportStrToFloat(GetToken(line, kFieldSeparators));
            Add(sem, gain, dsp, multiplier, offset);
            line = Trim(line);
        }
    } catch (const Exception&) {
        return false;
    }
    return true;
}

TGainAlignmentItem* TGainAlignment::Add(quint16 SEM, int Gain, quint8 dspGain, double Multiplier,
                                        double Offset) {
    TGainAlignmentItem* item = GetItems(SEM, Gain, dspGain);
    if (item == nullptr) {
        item = new TGainAlignmentItem;
        item->SEM = SEM;
        item->Gain = Gain;
        item->dspGain = dspGain;
        TAdvancedListOf<TGainAlignmentItem>::Add(item);
    }
    item->Multiplier = Multiplier;
    item->Offset = Offset;
    return item;
}

double TGainAlignment::Align(quint16 SEM, TAmpGain Gain, quint8 dspGain, double Value) {
    // The remembered entry is checked before the lookup and its reference-point rule, so a
    // reference-point reading uses an entry with that key only when an earlier lookup for
    // another SEM voltage found it and it is still remembered.
    TGainAlignmentItem* item = PreviousAlignMatch;
    if (item == nullptr || !item->HasKey(SEM, Gain, dspGain)) {
        item = GetNearestItems(SEM, Gain, dspGain);
        PreviousAlignMatch = item;
    }
    if (item == nullptr)
        return Value;
    return item->Multiplier * Value + item->Offset;
}

TGainAlignmentItem* TGainAlignment::GetItems(quint16 SEM, int Gain, quint8 dspGain) const {
    for (int i = 0; i < Count(); ++i) {
        TGainAlignmentItem* item = Items(i);
        if (item->HasKey(SEM, Gain, dspGain))
            return item;
    }
    return nullptr;
}

TGainAlignmentItem* TGainAlignment::GetNearestItems(quint16 SEM, int Gain, quint8 dspGain) const {
    if (SEM == kReferenceSEM && Gain == kReferenceGain && dspGain == kReferenceDspGain)
        return nullptr;
    TGainAlignmentItem* candidate = nullptr;
    for (int i = 0; i < Count(); ++i) {
        TGainAlignmentItem* item = Items(i);
        if (item->Gain != Gain || item->dspGain != dspGain)
            continue;
        if (candidate == nullptr || std::abs(item->SEM - SEM) < std::abs(candidate->SEM - SEM))
            candidate = item;
        if (candidate->SEM == SEM)
            break;
    }
    return candidate;
}
