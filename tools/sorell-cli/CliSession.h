// One sorell-cli run: the engine, the client instrument over it and a connector, configured
// for the chosen link; runs engine text commands one at a time through the connector and
// reports each reply, the way the program's windows work the instrument.
#pragma once

#include <functional>
#include <memory>

#include <QString>

#include "tools/sorell-cli/CliOptions.h"

class TVexoConnection;
class TSorellInstrument;
class THTTPThreads;
class TVEXOConnector;
class TConnectionFlow;

namespace sorellcli {

class TCliConnector;

class TCliSession {
public:
    explicit TCliSession(const TCliOptions& Options);
    ~TCliSession();
    TCliSession(const TCliSession&) = delete;
    TCliSession& operator=(const TCliSession&) = delete;

    // Each reply line, for standard output.
    std::function<void(const QString& Line)> Output;
    // Diagnostics (the engine's log with --verbose), for standard error.
    std::function<void(const QString& Line)> Diagnostic;

    // Sets the engine up for the link. False with `Error` set when the link cannot be used.
    bool Open(QString& Error);
    // Reads the instrument's identity and loads its settings as the program does (after Open,
    // over TCP/IP or a serial port). False with `Error` set when there is no instrument or no
    // settings for it.
    bool LoadSettings(QString& Error);
    // Selects the loaded settings in another connector of this run (a scan's), as they are
    // selected in the session's own; nothing when none were loaded.
    void SelectLoadedSettings(TVEXOConnector& Connector) const;
    // Sends one command and waits for its replies (every reading of an ASCAN). False with
    // `Error` set to the failure text (without its "!") when it failed or timed out, or when
    // the run was interrupted.
    bool Run(const QString& Command, QString& Error);
    // Ctrl+C: the command in flight is dropped; a running scan is stopped with STOP first.
    void Interrupt();
    bool Interrupted() const { return FInterrupted; }
    // Closes the link.
    void Close();

    TSorellInstrument& Instrument() { return *FInstrument; }

private:
    // Lets the event loop run until `done` holds.
    void WaitUntil(const std::function<bool()>& done);

    TCliOptions FOptions;
    std::unique_ptr<TVexoConnection> FEngine;
    std::unique_ptr<TSorellInstrument> FInstrument;
    std::unique_ptr<TCliConnector> FConnector;
    std::unique_ptr<THTTPThreads> FPool;
    std::unique_ptr<TConnectionFlow> FFlow;
    bool FInterrupted = false;
    bool FSerialPinned = false;
};

}  // namespace sorellcli
