// Shared by the study tests: a study with something in every field, and a text that describes a
// study completely (so two studies compare as texts).
#pragma once

#include <QString>
#include <QStringList>

#include "data/Studies.h"
#include "foundation/DelphiFormat.h"

namespace studytest {

// Seventeen significant digits tell any two distinct doubles apart. So two studies whose numbers
// differ only in the last bit give different texts.
inline QString Number(double value) {
    return Format(QStringLiteral("%0.17g"), {value});
}

// Every field a study file carries, one per line.
inline QStringList Describe(const TStudy& study) {
    // The study-wide lines come first: title, date-time, originator, notes, kind and scan count.
    // The scans follow in index order.
    QStringList lines;
    lines << QStringLiteral("Title=") + study.Title()
          << QStringLiteral("DateTime=") + Number(study.DateTime())
          << QStringLiteral("Originator=") + study.UserFullName << QStringLiteral("Notes=") + study.Notes
          << QStringLiteral("Kind=%1").arg(study.Kind()) << QStringLiteral("Scans=%1").arg(study.Count());
    for (int i = 0; i < study.Count(); ++i) {
        const TScannedData* scan = study.GetItem(i);
        const TScanSettings& s = scan->ScanSettings;
        // Every line of scan i starts with "Scan<i>.", so equal fields of different scans do not
        // collide.
        const QString p = QStringLiteral("Scan%1.").arg(i);
        // In the settings line, only DateTime and SEMVoltage go through Number. The other settings
        // use arg's own formatting, and the flags are written as ints.
        lines << p + QStringLiteral("Title=") + scan->Title()
              << p + QStringLiteral("Kind=%1").arg(scan->Kind())
              << p + QStringLiteral("Settings=%1 %2 %3 %4 %5 %6 %7 %8 %9")
                         .arg(Number(s.DateTime))
                         .arg(s.EffectiveGain)
                         .arg(s.MassSettlingTime)
                         .arg(s.GainSettlingTime)
                         .arg(s.intGain)
                         .arg(s.SampleRate)
                         .arg(s.dspGain)
                         .arg(s.dspDecimation)
                         .arg(Number(s.SEMVoltage))
              << p + QStringLiteral("Flags=%1 %2 %3").arg(int(s.SEM)).arg(int(s.AutoRange)).arg(int(s.Units))
              << p + QStringLiteral("Numbers=%1 %2 %3 %4 %5")
                         .arg(Number(scan->Temperature), Number(scan->Noise), Number(scan->Saturation),
                              Number(scan->Pressure), Number(scan->Total))
              << p + QStringLiteral("Texts=") +
                     QStringList{scan->InstrumentSerial, scan->QuadSerial,  scan->sxmlUsedConnectorSettings,
                                 scan->Location,         scan->Coordinates, scan->Notes}
                         .join(QLatin1Char('|'));
        // Readings are written as mass:intensity pairs separated by spaces; a scan without
        // readings gives "Readings=" alone.
        QStringList readings;
        for (int j = 0; j < scan->Count(); ++j)
            readings << Number(scan->GetItem(j)->Mass()) + QLatin1Char(':') +
                            Number(scan->GetItem(j)->Intensity());
        lines << p + QStringLiteral("Readings=") + readings.join(QLatin1Char(' '));
        // Assumed and excluded gases each give one line of comma-separated names; an empty list
        // still gives its line.
        for (const auto& [name, list] : {std::pair{QStringLiteral("Assumed"), scan->AssumedGasses()},
                                         std::pair{QStringLiteral("Excluded"), scan->ExcludedGasses()}}) {
            QStringList gases;
            for (int j = 0; j < list->Count(); ++j)
                gases << list->Items(j)->Name;
            lines << p + name + QLatin1Char('=') + gases.join(QLatin1Char(','));
        }
        // Unknown comes first, then each ingredient as gas name, amount, max amount and
        // confidence. The parts are separated by ';'.
        const TGassesComposition* composition = scan->Composition();
        QStringList entries;
        for (int j = 0; j < composition->Count(); ++j) {
            const TIngredient* e = composition->Items(j);
            entries << e->Gas->Name + QLatin1Char(' ') + Number(e->Amount) + QLatin1Char(' ') +
                           Number(e->MaxAmount) + QLatin1Char(' ') + Number(e->Confidence);
        }
        lines << p + QStringLiteral("Composition=") + Number(composition->Unknown) + QLatin1Char(';') +
                     entries.join(QLatin1Char(';'));
    }
    return lines;
}

// A gas of the process-wide library, added when it is not there yet.
inline TGas* LibraryGas(const QString& name) {
    // An existing gas is reused. So Nitrogen, asked for twice in FillRichStudy, gives the same
    // object both times when FindGas finds it by name.
    if (TGas* gas = GasLibrary().FindGas(name))
        return gas;
    auto* gas = new TGas(name);
    GasLibrary().Add(gas);
    return gas;
}

// Three scans: a fully described analogue scan, a bare one that is not marked for export, and a
// trend scan of date-time readings.
inline void FillRichStudy(TStudy& study) {
    // Angle brackets, an ampersand, a non-ASCII letter and a CR-LF line break put characters into
    // the texts that need escaping or encoding when written.
    study.SetTitle(QStringLiteral("Chamber <A> & B"));
    study.SetDateTime(45123.5);
    study.UserFullName = QStringLiteral("Dr. Ö. Example");
    study.Notes = QStringLiteral("line one\r\nline two");
    study.SetKind(skAnalogue);

    TScannedData* a = study.AddScan();
    a->SetTitle(QStringLiteral("Analogue ✓"));
    // The values follow TScanSettings' member declaration order. They are chosen to differ, so
    // Describe would show any field lost or swapped.
    a->ScanSettings = {45123.25, 100, 20, 30, 9, 4, 2, 2000, 1250.5, true, false, 2};
    a->Temperature = 23.456;
    a->Noise = 1.5e-14;
    a->Saturation = 2e-6;
    a->Pressure = 3.25e-7;
    a->InstrumentSerial = QStringLiteral("VX-1");
    a->QuadSerial = QStringLiteral("Q-2");
    a->sxmlUsedConnectorSettings = QStringLiteral("<settings><gain>3</gain></settings>");
    a->Location = QStringLiteral("Lab 3");
    a->Coordinates = QStringLiteral("51.5N 0.1W");
    a->Notes = QStringLiteral("scan notes");
    // Fifty readings with masses 1.0 to 5.9 in steps of 0.1. Intensities cycle through 1e-12 to
    // 7e-12 by k % 7 + 1. For example, k = 8 gives mass 1.8 and intensity 2e-12.
    for (int k = 0; k < 50; ++k)
        a->Add(1 + k * 0.1, 1e-12 * (k % 7 + 1));
    a->AssumedGasses()->Add(LibraryGas(QStringLiteral("Nitrogen")));
    a->ExcludedGasses()->Add(LibraryGas(QStringLiteral("Helium")));
    a->Composition()->AddIngredient(LibraryGas(QStringLiteral("Nitrogen")), 70, 0.9);
    a->Composition()->AddIngredient(LibraryGas(QStringLiteral("Oxygen")), 20, 0.5);

    // The second scan keeps every default except MarkedForExport, and it has a single reading.
    TScannedData* skipped = study.AddScan();
    skipped->MarkedForExport = false;
    skipped->Add(5, 5);

    // The trend scan's readings carry date-time values in their mass field.
    TScannedData* t = study.AddScan();
    t->SetKind(skTrends);
    t->Add(45123.5, 1e-9);
    t->Add(45123.50001157, 2e-9);
}

}  // namespace studytest
