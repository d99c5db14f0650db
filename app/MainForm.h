// The program's hub: the four start pages, the engine, the client instrument and the main
// connector, the relay between client and engine, the emission display, and the operations the
// scan windows share (preparing the connector, the sliders, saving a chart or its data). The
// logic without widgets lives in app/core; this class builds the pages and wires them.
#pragma once

#include <memory>

#include <QMainWindow>

#include "app/core/SorellConnector.h"
#include "app/core/SorellInstrument.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QStackedWidget;
class QToolButton;
class TConnectionFlow;
class TScannedData;
class TStudy;
class TVexoConnection;
class TformImport;
class TformLog;
class TformDateTimeDialog;

// The simple mass adjustment k·m + d, changed only by the alignment window.
extern double MassAdjustmentK;
extern double MassAdjustmentD;

class TformMain : public QMainWindow {
    Q_OBJECT

public:
    explicit TformMain(QWidget* Parent = nullptr);
    ~TformMain() override;

    // The windows the program creates right after the main window: the date-time dialog, the
    // import window, the log window, and the alignment window through its hook.
    void CreateStartWindows();

    // ---- State ----
    bool PreviousEmissionStatus = false;
    // 0 serial (COM) port, 1 TCP/IP adapter, 2 USB or the virtual instrument.
    int connection_type = 0;

    TVexoConnection& Connection() { return *FConnection; }
    TSorellInstrument& Instrument() { return *FInstrument; }
    TSorellConnector& Connector() { return *FConnector; }
    // Connecting the instrument and its settings (the loaded document and the defaults).
    TConnectionFlow& Flow() { return *FFlow; }
    TCommandRelay& Relay() { return FInstrument->Relay(); }
    const QString& LastCommand() const { return FInstrument->Relay().LastCommand; }

    TformImport* ImportWindow() const { return FImport; }
    TformLog* LogWindow() const { return FLog; }
    TformDateTimeDialog* DateTimeDialog() const { return FDateTime; }

    // ---- Operations of the scan windows and the connection step ----
    bool UsingVirtualInstrument() const { return connection_type == 2; }
    bool InstrumentConnected() const;
    void SetupSliders(QSlider* tbGain, QSlider* tbSEM);
    void PrepareConnector(QSlider* tbGain, QSlider* tbSEM, bool AutoSettle);
    // Asks for a file name (preset to the chart's title) and writes the chart or the study by
    // the chosen extension: png, bmp, tee, csv, kzcs.
    void Save(QWidget* Chart, TStudy* Study, TScannedData* Scan);
    // Writes to `FileName` as Save does after its dialog.
    void SaveAs(const QString& FileName, QWidget* Chart, TStudy* Study);

    QString HostText() const;
    QString PortText() const;
    // The serial device the search is to use; empty means the search of the ports.
    QString SerialDeviceText() const;
    QString StatusText(int Panel) const;
    void SetStatusText(int Panel, const QString& Text);
    void UpdateEmissionDisplay();

    // ---- Pages ----
    void ShowStartPage();
    void ShowInstrumentPage();
    void ShowConnectionPage();
    void ShowScanPage();
    QWidget* CurrentPage() const;

protected:
    void closeEvent(QCloseEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;

private:
    void BuildPages();
    QWidget* BuildIntroPage();
    QWidget* BuildInstrumentPage();
    QWidget* BuildConnectionPage();
    QWidget* BuildScansPage();
    void ShowPage(QWidget* Page);

    void OnVirtualInstrument();
    void OnBack();
    void OnClose();
    void OnDataImport();
    void OnConnect(int ConnectionType);
    void OnScan(TScanWindowKind Kind);
    void OnEmission();
    void OnEnterCommand();
    void ClickFirstVisible();

    std::unique_ptr<TVexoConnection> FConnection;
    std::unique_ptr<TSorellInstrument> FInstrument;
    std::unique_ptr<TSorellConnector> FConnector;
    std::unique_ptr<TConnectionFlow> FFlow;

    QStackedWidget* FPages = nullptr;
    QWidget* panIntro = nullptr;
    QWidget* panInstrument = nullptr;
    QWidget* panConnection = nullptr;
    QWidget* panScans = nullptr;
    QPushButton* btnDataAcquisition = nullptr;
    QPushButton* btnVirtual = nullptr;
    QToolButton* btnAnalogue = nullptr;
    QPushButton* btnEmission = nullptr;
    QLabel* labEmission = nullptr;
    QLabel* imgEmission = nullptr;
    QLineEdit* edHost = nullptr;
    QLineEdit* edPort = nullptr;
    QComboBox* cbSerialDevice = nullptr;
    QPushButton* btnCOM = nullptr;
    QPushButton* btnTCPIP = nullptr;
    QLabel* FStatus[3] = {};

    TformImport* FImport = nullptr;
    TformLog* FLog = nullptr;
    TformDateTimeDialog* FDateTime = nullptr;
};

// The main window, for the scan windows, the instrument and the connector; nil while none exists.
TformMain* formMain();
