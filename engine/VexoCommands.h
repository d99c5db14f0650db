// The engine's command queue. Only the item at index 0 (the top) is ever worked on; the
// placement operations put engine-generated commands in front of, behind or around it. The
// queue also carries what the engine learns from the head's replies (protocol version,
// temperatures) and the scan and file-store state that travels with the commands.
#pragma once

#include <functional>
#include <memory>

#include <QString>
#include <QStringList>

#include "engine/AnalogueScan.h"
#include "engine/VexoCommand.h"
#include "foundation/AdvancedList.h"
#include "foundation/DateTime.h"

class TFat;
class TElectrometerReadings;
class TVexoConnection;

// The mass a DAC setting stands for and its RF and DC words.
struct TMassAndDACs {
    double Mass = 0;
    quint32 RF = 0;
    quint32 DC = 0;
};

// Called with the parameter name and the parameter text of every SET before it is parsed.
using TOnSetCommand = std::function<void(const QString& Command, const QString& Parameters)>;

class TVexoCommands : public TAdvancedListOf<TVexoCommand> {
public:
    // A command text's parts in a batch are separated by this character (FS).
    static constexpr QChar BatchSeparator = QChar(0x1C);

    TVexoCommands();
    ~TVexoCommands() override;

    TOnSetCommand FOnSetCommand;
    int Protocol = 0;
    double Temperature = 0;
    double RFTargetTemperature = 0;
    double RFTemperature = 0;
    TDateTime TemperatureTime = 0;
    TDateTime RFTemperatureTime = 0;
    TASCAN ASCAN;
    bool AutoRange = false;
    bool HighTemperature = false;
    bool DegasEnabled = false;
    bool AutoSettleStopped = false;
    bool AScanStopped = false;
    std::unique_ptr<TFat> FAT;
    TMassAndDACs CurrentMassInfo;
    TMassAndDACs SendingMassInfo;
    TElectrometerReadings* Readings = nullptr;  // the engine's

    // The engine that parses the commands (set by the engine that owns the queue).
    TVexoConnection* Engine = nullptr;
    // Whether requests are framed by the DLE codec (false over a link of bare payloads).
    bool FramedRequests = true;
    // The reply time-out a new command starts with, in seconds.
    int DefaultTimeout = 5;

    int DefaultRetries() const { return FDefaultRetries; }
    // Clamps to 1..20.
    void SetDefaultRetries(int Value);

    // The general form: a text containing FS is a batch and returns nullptr; index -1 appends.
    TVexoCommand* AddCommand(const QString& Text, int ClientID, int Index, int Code, TClientHandle Client,
                             bool IgnoreError, int Retries);
    TVexoCommand* AddCommand(int Code);
    TVexoCommand* AddCommand(const QString& Text, int ClientID, TClientHandle Client);
    TVexoCommand* AddCommand(const QString& Text);
    // Directly in front of `Command`, so that it runs first.
    TVexoCommand* AddCommandBefore(const QString& Text, TVexoCommand* Command);
    TVexoCommand* AddCommandBefore(int Code, TVexoCommand* Command);
    // As AddCommandBefore, with `Parent` as the new command's parent; the code form also
    // copies the parent's NoProcessing.
    TVexoCommand* AddChildCommandBefore(const QString& Text, TVexoCommand* Parent);
    TVexoCommand* AddChildCommandBefore(int Code, TVexoCommand* Parent);
    // Each text in front of `Command`, in list order.
    void AddCommandsBefore(const QStringList& Texts, TVexoCommand* Command);
    // Directly behind `Command` (appended when it is last).
    TVexoCommand* AddCommandAfter(int Code, TVexoCommand* Command);
    TVexoCommand* AddCommandAfter(const QString& Text, TVexoCommand* Command);
    // The list at the head of the queue in its order; item k of N gets Progress
    // trunc(100 (k + 1) / N) and the progress text.
    void AddCommandsToTop(const QStringList& Texts, const QString& ProgressText);
    void AddCommands(const QStringList& Texts);

    TVexoCommand* Next() const { return Count() > 0 ? Items(0) : nullptr; }
    TVexoCommand* LastCommand() const { return Count() > 0 ? Items(Count() - 1) : nullptr; }

    QString GetItemText(int index, int field) const override;

private:
    TVexoCommand* NewCommand(const QString& Text, int ClientID, int Code, TClientHandle Client,
                             bool IgnoreError, int Retries);
    int IndexAfter(TVexoCommand* Command) const;

    int FDefaultRetries = 0;
};
