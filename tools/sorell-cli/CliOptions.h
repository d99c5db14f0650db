// The command line of sorell-cli, parsed apart from the program so that tests can check the
// grammar without starting an instrument.
#pragma once

#include <optional>

#include <QString>
#include <QStringList>

#include "tools/sorell-cli/ScanOptions.h"

namespace sorellcli {

enum class TLinkChoice { None, Tcp, Serial, Virtual };

struct TCliOptions {
    TLinkChoice Link = TLinkChoice::None;
    QString Host;
    quint16 Port = 0;
    QString Device;
    // Seconds the client waits for each reply before the command fails with "Time out".
    int Timeout = 30;
    bool RFTest = true;
    bool Verbose = false;
    bool ClientLog = false;
    bool Help = false;
    bool Version = false;
    // After connecting over TCP/IP or a serial port the instrument's settings are loaded as the
    // program loads them; SettingsFile is the file the program would ask the user for.
    bool LoadSettings = true;
    QString SettingsFile;
    // Engine text commands from the command line; when empty they are read from standard input.
    QStringList Commands;
    // "scan KIND" and its options, instead of commands.
    std::optional<TScanOptions> Scan;
};

// Parses the arguments (the program name first). On failure returns nothing and sets `error`.
std::optional<TCliOptions> ParseCliOptions(const QStringList& arguments, QString& error);

// The full --help text.
QString CliHelp();

}  // namespace sorellcli
