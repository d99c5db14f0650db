/*
 * Converts a DAC alignment to and from its text. Each segment writes one tab-separated line per
 * point and reads three leading numbers per line. The whole alignment joins the low and full
 * segments around a "===" line. Reading always starts from an empty segment, and a segment that
 * fails to read is left empty.
 */
#include "alignment/DACAlignment.h"

#include "foundation/DelphiFormat.h"
#include "foundation/Exceptions.h"
#include "foundation/StringUtils.h"

namespace {

const QString kSegmentSeparator = QStringLiteral("===");

}  // namespace

void TDacAlignmentSegment::Clear() {
    Masses.Clear();
    RFDACs.Clear();
    DCDACs.Clear();
}

void TDacAlignmentSegment::AddPoint(double Mass, double RFDAC, double DCDAC) {
    Masses.Add(Mass);
    RFDACs.Add(RFDAC);
    DCDACs.Add(DCDAC);
}

QString TDacAlignmentSegment::AsString() const {
    QString text;
    const TSorellMassAdjustment& adjust = SorellMassAdjustment;
    for (int i = 0; i < Count(); ++i) {
        // A nonzero k maps each stored mass through k·m + d before printing, e.g. k 1.01 and d
        // -0.5 turn 100 into 100.5; the stored list itself is not changed.
        const double mass = adjust.k != 0 ? adjust.k * Masses.Items(i) + adjust.d : Masses.Items(i);
        text += Format(QStringLiteral("%0.2f\t%0.2f\t%0.2f\r\n"), {mass, RFDACs.Items(i), DCDACs.Items(i)});
    }
    return text;
}

void TDacAlignmentSegment::SetAsString(const QString& Text) {
    Clear();
    QString rest = Text;
    try {
        while (!rest.isEmpty()) {
            QString line = Trim(ExtractLine(rest));
            if (line.isEmpty())
                continue;
            // Each Trim between reads drops the blanks or tab left in front of the next number.
            const double mass = LeadingFloat(line, TransportFormat());
            line = Trim(line);
            const double rf = LeadingFloat(line, TransportFormat());
            line = Trim(line);
            const double dc = LeadingFloat(line, TransportFormat());
            AddPoint(mass, rf, dc);
        }
    } catch (const Exception&) {
        // Points read from earlier lines are dropped too, so a segment is either fully read or
        // empty.
        Clear();
    }
}

QString TDACAlignment::AsString() const {
    return Low.AsString() + QStringLiteral("\r\n") + kSegmentSeparator + QStringLiteral("\r\n") +
           Full.AsString();
}

void TDACAlignment::SetAsString(const QString& Text) {
    const qsizetype split = Text.indexOf(kSegmentSeparator);
    if (split < 0) {
        // Without a separator the whole text is the low segment, and Full is emptied through the
        // same parse.
        Low.SetAsString(Text);
        Full.SetAsString(QString());
        return;
    }
    Low.SetAsString(Text.left(split));
    // Only the separator's three characters are skipped; the CR LF pairs around it reach the
    // parser as blank lines, which it skips.
    Full.SetAsString(Text.mid(split + kSegmentSeparator.size()));
}
