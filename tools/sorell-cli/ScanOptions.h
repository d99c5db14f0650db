// The options of "sorell-cli scan KIND": the scan windows' settings on the command line.
// Parsed beside the link options, which stay CliOptions' own.
#pragma once

#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

namespace sorellcli {

enum class TScanKind { None, Analogue, Histogram, Trend, Leak };

struct TScanOptions {
    TScanKind Kind = TScanKind::None;
    int From = 10;
    int To = 50;
    QString Step = QStringLiteral("0.1");
    // Passes (analogue, histogram) or rounds (trend); 0 runs until Ctrl+C or the duration.
    int Passes = 1;
    bool PassesGiven = false;
    QList<double> Masses{18, 28, 32};
    int Interval = 5;
    int Mass = 44;
    // Seconds after which the scan is stopped; 0 for no limit.
    double Duration = 0;
    // Slider positions; unset ones are taken over from the selected settings as a window does.
    int Gain = -1;
    int SEM = -1;
    // FILE.kzcs or FILE.csv; empty writes nothing (and keeps no recovery copy).
    QString Out;
};

// The scan kind's name ("analogue" ...), or TScanKind::None.
TScanKind ScanKindFromName(const QString& Name);
QString ScanKindName(TScanKind Kind);

// Takes a word that is not an option: "scan" as the first one starts a scan, the next is its
// kind. Returns false when the word is no part of a scan (an engine command); sets `error` when
// it is a wrong one.
bool TakeScanWord(std::optional<TScanOptions>& scan, bool commandsGiven, const QString& argument,
                  QString& error);
// Takes the scan option at arguments[i] (and its value, advancing i). Returns false when the
// argument is no scan option; sets `error` when it is one with a bad value.
bool TakeScanOption(const QStringList& arguments, int& i, TScanOptions& options, QString& error);
// Checks what depends on the kind once everything is read; false with `error` set.
bool CheckScanOptions(const TScanOptions& options, QString& error);

// The scan part of --help.
QString ScanHelp();

}  // namespace sorellcli
