// The simulated head's run options: what the command line of vexo-headsim sets, parsed
// apart from the program so that tests can check the grammar and apply a set in-process.
#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "tools/headsim/HeadFaults.h"

namespace headsim {

class HeadSimulator;

struct HeadOptions {
    std::optional<quint16> TcpPort;
    bool Pty = false;
    QString PtyLink;
    int Protocol = 8;
    QByteArray Id;  // empty: the model's default
    std::optional<double> Temperature;
    bool InterlockOpen = false;
    bool RFUnlocked = false;
    bool RFFault = false;
    double PressureScale = 1.0;
    quint64 Seed = 1;
    int LatencyMs = 0;
    QList<FaultRule> Faults;
    QString SettingsFile;
    QString StoreFile;
    bool Verbose = false;
    bool Help = false;
    bool Version = false;
};

// Parses the arguments (the program name first). On failure returns nothing and sets `error`.
std::optional<HeadOptions> ParseHeadOptions(const QStringList& arguments, QString& error);

// The full --help text.
QString HeadOptionsHelp();

// Puts the options' head state, faults, latency, settings document and saved store into the
// simulator (not the links: the program opens those). False with `error` set on failure.
bool ApplyHeadOptions(const HeadOptions& options, HeadSimulator& simulator, QString& error);

}  // namespace headsim
