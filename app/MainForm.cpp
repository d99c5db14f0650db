/*
 * Runs the main window as a stack of pages: start, instrument choice, connection and scans. The
 * constructor creates the connection, the instrument on it and the connector, wires them to the
 * connection flow, and builds the pages. CreateStartWindows is a separate step that makes the
 * date-time, import and log windows and routes log lines to the log. The flow's signals drive the
 * status bar, the connect buttons and the move to the scan page. Scan and alignment windows come
 * through the main-window hooks, and the destructor clears callbacks before releasing objects in
 * reverse order.
 */
#include "app/MainForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ChartSeam.h"
#include "app/Icons.h"
#include "app/ImportForm.h"
#include "app/LogForm.h"
#include "app/MainWindowHooks.h"
#include "app/acquisition/ConnectorPreparation.h"
#include "app/connection/ConnectionFlow.h"
#include "app/connection/SerialSearch.h"
#include "app/core/FileChoices.h"
#include "app/dtDialog.h"
#include "client/vexoClient.h"
#include "data/Studies.h"
#include "engine/vexoInterface.h"
#include "foundation/Exceptions.h"
#include "reports/HTTPThreads.h"
#include "reports/ProblemReport.h"

// Global mass adjustment k·m + d. It is reset to identity (1, 0) when the main window is built and
// is read again on every PrepareConnector call.
double MassAdjustmentK = 1.0;
double MassAdjustmentD = 0.0;

namespace {

// The window formMain() returns; set by the constructor, and cleared by the destructor only if it
// still points at that window.
TformMain* gMain = nullptr;

constexpr const char* ProductName = "Quarvex Sorell";
constexpr int PageWidth = 500;
// Minimum widths of the three status panels; only the third also takes the spare width.
constexpr int StatusWidths[3] = {250, 190, 100};
constexpr int EmissionPictureSize = 96;
constexpr int ScanIconSize = 64;

// The gain slider's tick interval, to which it snaps; the SEM slider snaps to its voltage step.
constexpr int GainTick = 1;

QPushButton* PageButton(QWidget* parent, const QString& name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Three text lines high, so each page choice is a large target.
    button->setMinimumHeight(button->fontMetrics().height() * 3);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QLabel* PageText(QWidget* parent, const QString& text) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    label->setFont(font);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QWidget* NewPage(QWidget* parent, const QString& name, QVBoxLayout*& layout) {
    auto* page = new QWidget(parent);
    page->setObjectName(name);
    layout = new QVBoxLayout(page);
    // This leading stretch, together with the stretch each page builder adds at the end, centres
    // the page's content vertically.
    layout->setSpacing(page->fontMetrics().height());
    layout->addStretch(1);
    return page;
}

void MissingFeature(const QString& what) {
    MessageDialog(QStringLiteral("%1 is not part of this build of Sorell.").arg(what), mtInformation, {mbOK});
}

QString ScanWindowName(TScanWindowKind kind) {
    switch (kind) {
    case TScanWindowKind::Analogue:
        return QStringLiteral("The analogue scan");
    case TScanWindowKind::Histogram:
        return QStringLiteral("The histogram scan");
    case TScanWindowKind::Trend:
        return QStringLiteral("The trend scan");
    case TScanWindowKind::Leak:
        return QStringLiteral("The leak scan");
    }
    return QString();
}

}  // namespace

TformMain* formMain() {
    return gMain;
}

TMainWindowHooks& MainWindowHooks() {
    static TMainWindowHooks hooks;
    return hooks;
}

TformMain::TformMain(QWidget* Parent)
    : QMainWindow(Parent)
    , FConnection(std::make_unique<TVexoConnection>()) {
    // Icon resources are registered before any ":/icons/" picture below is used.
    LoadIcons();
    gMain = this;
    setObjectName(QStringLiteral("formMain"));
    setWindowTitle(QString::fromLatin1(ProductName));
    setWindowIcon(QIcon(QStringLiteral(":/icons/sorell.svg")));
    setMinimumSize(894, 672);

    // Reset for each new main window, so a window starts with unadjusted masses.
    MassAdjustmentK = 1.0;
    MassAdjustmentD = 0.0;
    // The instrument is built on the connection and registered globally; the destructor removes
    // that registration before freeing it.
    FInstrument = std::make_unique<TSorellInstrument>(*FConnection);
    SetVexoInstrument(FInstrument.get());
    FConnector = std::make_unique<TSorellConnector>();
    FConnector->SetName(QStringLiteral("Main"));
    FConnector->SetInstrument(FInstrument.get());
    // The emission display is refreshed whenever the connector reports a change.
    FConnector->AutoSeize = true;
    FConnector->OnEmissionDisplay = [this] { UpdateEmissionDisplay(); };
    // The flow needs the connection, instrument and connector, so it is made only after all three
    // exist.
    FFlow = std::make_unique<TConnectionFlow>(*FConnection, *FInstrument, *FConnector, HTTPThreads());
    FFlow->ChooseSettingsFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("XML Files (*.xml)"));
    };
    // The flow applies the document itself; nothing else may apply it a second time.
    FConnector->OnSettingsReply = [this](TVEXOCommand& reply) { FFlow->RouteReply(&reply); };
    FConnection->SetShowDetailedLog(true);
    // Status text from the relay goes to the panel it names.
    Relay().OnStatus = [this](int panel, const QString& text) { SetStatusText(panel, text); };

    // The host and port fields exist only after the pages are built, so they are filled from the
    // flow afterwards.
    BuildPages();
    edHost->setText(FFlow->Host);
    edPort->setText(FFlow->Port);
    connect(FFlow.get(), &TConnectionFlow::StatusChanged, this,
            [this](const QString& text) { SetStatusText(0, text); });
    // Only the COM and TCP/IP buttons follow the flow's enabled state; the USB button is not
    // changed here.
    connect(FFlow.get(), &TConnectionFlow::ButtonsEnabled, this, [this](bool enabled) {
        btnCOM->setEnabled(enabled);
        btnTCPIP->setEnabled(enabled);
    });
    connect(FFlow.get(), &TConnectionFlow::EmissionDisplayChanged, this, &TformMain::UpdateEmissionDisplay);
    // A successful connection moves to the scan page, which also refreshes the emission display.
    connect(FFlow.get(), &TConnectionFlow::Connected, this, &TformMain::ShowScanPage);
    ShowStartPage();
}

TformMain::~TformMain() {
    // Callbacks that capture this window are cleared first, so none can reach a window being
    // destroyed.
    FConnection->EngineLog().Sink = nullptr;
    Relay().OnClientLine = nullptr;
    Relay().OnStatus = nullptr;
    FConnector->OnSettingsReply = nullptr;
    // Released in the reverse order of making: the flow uses the connector, instrument and
    // connection, and the instrument uses the connection.
    FFlow.reset();
    FConnector.reset();
    // Unregistered before the instrument is freed, so the global instrument pointer never points
    // at a freed object.
    SetVexoInstrument(nullptr);
    FInstrument.reset();
    FConnection.reset();
    if (gMain == this)
        gMain = nullptr;
}

void TformMain::CreateStartWindows() {
    // All three windows are children of this window; Import and Ctrl+L need them, so this must run
    // before those are used.
    FDateTime = new TformDateTimeDialog(this);
    FImport = new TformImport(this);
    FLog = new TformLog(this);
    Relay().OnClientLine = [this](const QString& line) { FLog->AddClientLine(line); };
    // Each engine log line goes to the log window and is also kept for a problem report; the int
    // argument is not used.
    FConnection->EngineLog().Sink = [this](const QString& line, int) {
        FLog->AddEngineLine(line);
        RememberEngineLogLine(line);  // the recent engine lines go into a problem report
    };
    // The alignment window is made only when a hook for it is set.
    if (MainWindowHooks().CreateAlignmentWindow)
        MainWindowHooks().CreateAlignmentWindow(*this);
}

// ---- Building ----

void TformMain::BuildPages() {
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("panBackground"));
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* title = new QWidget(central);
    title->setObjectName(QStringLiteral("panTitle"));
    title->setAutoFillBackground(true);
    QPalette titlePalette = title->palette();
    // With ObjectMode, the 0..1 coordinates stretch the gradient across the title's whole width at
    // any size.
    QLinearGradient gradient(0, 0, 1, 0);
    gradient.setCoordinateMode(QGradient::ObjectMode);
    gradient.setColorAt(0, QColor(0x1f, 0x4e, 0x79));
    gradient.setColorAt(1, QColor(0x2e, 0x75, 0xb6));
    titlePalette.setBrush(QPalette::Window, gradient);
    titlePalette.setColor(QPalette::WindowText, Qt::white);
    title->setPalette(titlePalette);
    auto* titleLayout = new QHBoxLayout(title);
    // One text line height is the unit for margins and picture sizes.
    const int em = fontMetrics().height();
    titleLayout->setContentsMargins(em, em, em, em);
    auto* logo = new QLabel(title);
    logo->setPixmap(
        QIcon(QStringLiteral(":/icons/sorell.svg")).pixmap(QSize(3 * em, 3 * em), devicePixelRatioF()));
    auto* product = new QLabel(QString::fromLatin1(ProductName), title);
    product->setObjectName(QStringLiteral("labTitle"));
    QFont productFont = product->font();
    productFont.setPointSizeF(productFont.pointSizeF() * 2);
    productFont.setWeight(QFont::DemiBold);
    product->setFont(productFont);
    titleLayout->addWidget(logo);
    titleLayout->addWidget(product, 1);
    layout->addWidget(title);

    FPages = new QStackedWidget(central);
    // Pages grow no wider than 1.2 × 500 = 600 pixels plus four line heights; with a 16-pixel line
    // that is 664.
    FPages->setMaximumWidth(int(PageWidth * 1.2) + 4 * em);
    panIntro = BuildIntroPage();
    panInstrument = BuildInstrumentPage();
    panConnection = BuildConnectionPage();
    panScans = BuildScansPage();
    // ShowPage switches by widget, so the order of adding does not affect navigation.
    for (QWidget* page : {panIntro, panInstrument, panConnection, panScans})
        FPages->addWidget(page);
    auto* centre = new QHBoxLayout;
    centre->addStretch(1);
    centre->addWidget(FPages, 4);
    centre->addStretch(1);
    layout->addLayout(centre, 1);
    setCentralWidget(central);

    // Panel 0 shows the flow's status, starting at "Idle"; panel 2 takes the remaining width.
    for (int i = 0; i < 3; ++i) {
        FStatus[i] = new QLabel(statusBar());
        FStatus[i]->setObjectName(QStringLiteral("panStatus%1").arg(i));
        FStatus[i]->setMinimumWidth(StatusWidths[i]);
        statusBar()->addWidget(FStatus[i], i == 2 ? 1 : 0);
    }
    SetStatusText(0, QStringLiteral("Idle"));
}

QWidget* TformMain::BuildIntroPage() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(this, QStringLiteral("panIntro"), layout);
    btnDataAcquisition =
        PageButton(page, QStringLiteral("btnDataAcquisition"), QStringLiteral("Data acquisition"));
    QPushButton* import = PageButton(page, QStringLiteral("btnDataImport"), QStringLiteral("Data import"));
    QPushButton* close = PageButton(page, QStringLiteral("btnClose"), QStringLiteral("Close"));
    layout->addWidget(btnDataAcquisition);
    layout->addWidget(import);
    layout->addWidget(close);
    layout->addStretch(1);
    connect(btnDataAcquisition, &QPushButton::clicked, this, &TformMain::ShowInstrumentPage);
    connect(import, &QPushButton::clicked, this, &TformMain::OnDataImport);
    connect(close, &QPushButton::clicked, this, &TformMain::OnClose);
    return page;
}

QWidget* TformMain::BuildInstrumentPage() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(this, QStringLiteral("panInstrument"), layout);
    layout->addWidget(PageText(page, QStringLiteral("Do you have an instrument available?")));
    QPushButton* yes = PageButton(page, QStringLiteral("btnYes"), QStringLiteral("Yes"));
    btnVirtual = PageButton(page, QStringLiteral("btnVirtual"),
                            QStringLiteral("No, I would like to use a virtual instrument"));
    QPushButton* back =
        PageButton(page, QStringLiteral("btnBackInstrument"), QStringLiteral("Back to start menu"));
    layout->addWidget(yes);
    layout->addWidget(btnVirtual);
    layout->addWidget(back);
    layout->addStretch(1);
    connect(yes, &QPushButton::clicked, this, &TformMain::ShowConnectionPage);
    connect(btnVirtual, &QPushButton::clicked, this, &TformMain::OnVirtualInstrument);
    connect(back, &QPushButton::clicked, this, &TformMain::OnBack);
    return page;
}

QWidget* TformMain::BuildConnectionPage() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(this, QStringLiteral("panConnection"), layout);
    layout->addWidget(PageText(page, QStringLiteral("How is the instrument connected?")));
    QPushButton* usb = PageButton(page, QStringLiteral("btnUSB"), QStringLiteral("It is connected via USB"));
    btnCOM = PageButton(page, QStringLiteral("btnCOM"), QStringLiteral("It is connected to a COM port"));
    QPushButton* com = btnCOM;
    // Empty: the search walks the ports; a device typed or chosen here is tried alone.
    cbSerialDevice = new QComboBox(page);
    cbSerialDevice->setObjectName(QStringLiteral("cbSerialDevice"));
    cbSerialDevice->setEditable(true);
    cbSerialDevice->setInsertPolicy(QComboBox::NoInsert);
    cbSerialDevice->addItem(QString());
    cbSerialDevice->addItems(DetectedSerialDevices());
    // Starts on the empty entry, so connecting by COM searches the ports unless a device is typed
    // or chosen.
    cbSerialDevice->setCurrentIndex(0);
    cbSerialDevice->lineEdit()->setPlaceholderText(QStringLiteral("Search the serial ports"));
    auto* serial = new QHBoxLayout;
    serial->addWidget(new QLabel(QStringLiteral("Device"), page));
    serial->addWidget(cbSerialDevice, 1);
    btnTCPIP = PageButton(
        page, QStringLiteral("btnTCPIP"),
        QStringLiteral("It is connected via a TCPIP adapter \n with the following network address:"));
    QPushButton* tcp = btnTCPIP;
    tcp->setMinimumHeight(tcp->fontMetrics().height() * 4);
    edHost = new QLineEdit(page);
    edHost->setObjectName(QStringLiteral("edHost"));
    edPort = new QLineEdit(QStringLiteral("10001"), page);
    edPort->setObjectName(QStringLiteral("edPort"));
    // Port numbers are limited to 0..65535, with 10001 as the starting text.
    edPort->setValidator(new QIntValidator(0, 65535, edPort));
    auto* address = new QGridLayout;
    address->addWidget(new QLabel(QStringLiteral("Host"), page), 0, 0);
    address->addWidget(edHost, 0, 1);
    address->addWidget(new QLabel(QStringLiteral("Port"), page), 1, 0);
    address->addWidget(edPort, 1, 1);
    QPushButton* back =
        PageButton(page, QStringLiteral("btnBackConnection"), QStringLiteral("Back to start menu"));
    layout->addWidget(usb);
    layout->addWidget(com);
    layout->addLayout(serial);
    layout->addWidget(tcp);
    layout->addLayout(address);
    layout->addWidget(back);
    layout->addStretch(1);
    // Each button passes its connection kind; OnConnect copies the current field texts into the
    // flow first.
    connect(usb, &QPushButton::clicked, this, [this] { OnConnect(ctUSB); });
    connect(com, &QPushButton::clicked, this, [this] { OnConnect(ctSerial); });
    connect(tcp, &QPushButton::clicked, this, [this] { OnConnect(ctTcp); });
    connect(back, &QPushButton::clicked, this, &TformMain::OnBack);
    return page;
}

QWidget* TformMain::BuildScansPage() {
    QVBoxLayout* layout = nullptr;
    QWidget* page = NewPage(this, QStringLiteral("panScans"), layout);
    const int em = fontMetrics().height();

    imgEmission = new QLabel(page);
    imgEmission->setObjectName(QStringLiteral("imgEmission"));
    imgEmission->setAlignment(Qt::AlignCenter);
    imgEmission->setPixmap(QIcon(QStringLiteral(":/icons/emission-off.svg"))
                               .pixmap(QSize(EmissionPictureSize, EmissionPictureSize), devicePixelRatioF()));
    labEmission = PageText(page, QStringLiteral("Emission is OFF"));
    labEmission->setObjectName(QStringLiteral("labEmission"));
    btnEmission = PageButton(page, QStringLiteral("btnEmission"), QStringLiteral("Turn Emission ON"));
    auto* emission = new QHBoxLayout;
    emission->addWidget(imgEmission);
    auto* emissionText = new QVBoxLayout;
    emissionText->addWidget(labEmission);
    emissionText->addWidget(btnEmission);
    emission->addLayout(emissionText, 1);
    layout->addLayout(emission);

    struct ScanButton {
        const char* Name;
        const char* Caption;
        const char* Icon;
        TScanWindowKind Kind;
    };
    // One entry per scan window; the loop below lays them out two per row.
    static constexpr ScanButton scans[] = {
        {"btnAnalogue", "Analogue scan", ":/icons/scan-analogue.svg", TScanWindowKind::Analogue},
        {"btnHistogram", "Histogram scan", ":/icons/scan-histogram.svg", TScanWindowKind::Histogram},
        {"btnTrend", "Trend scan", ":/icons/scan-trend.svg", TScanWindowKind::Trend},
        {"btnLeak", "Leak scan", ":/icons/scan-leak.svg", TScanWindowKind::Leak},
    };
    auto* grid = new QGridLayout;
    grid->setSpacing(em / 2);
    for (int i = 0; i < 4; ++i) {
        auto* button = new QToolButton(page);
        button->setObjectName(QString::fromLatin1(scans[i].Name));
        button->setText(QString::fromLatin1(scans[i].Caption));
        button->setIcon(QIcon(QString::fromLatin1(scans[i].Icon)));
        button->setIconSize(QSize(ScanIconSize, ScanIconSize));
        button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        button->setCursor(Qt::PointingHandCursor);
        const TScanWindowKind kind = scans[i].Kind;
        connect(button, &QToolButton::clicked, this, [this, kind] { OnScan(kind); });
        // Row i/2 and column i%2 place buttons 0..3 at (0,0), (0,1), (1,0) and (1,1).
        grid->addWidget(button, i / 2, i % 2);
        // Only the analogue button is kept, as the F10 target on this page.
        if (kind == TScanWindowKind::Analogue)
            btnAnalogue = button;
    }
    layout->addLayout(grid);
    QPushButton* back =
        PageButton(page, QStringLiteral("btnBackScans"), QStringLiteral("Back to Start Menu"));
    layout->addWidget(back);
    layout->addStretch(1);
    connect(btnEmission, &QPushButton::clicked, this, &TformMain::OnEmission);
    connect(back, &QPushButton::clicked, this, &TformMain::OnBack);
    return page;
}

// ---- Pages ----

void TformMain::ShowPage(QWidget* Page) {
    FPages->setCurrentWidget(Page);
}

QWidget* TformMain::CurrentPage() const {
    return FPages->currentWidget();
}

void TformMain::ShowStartPage() {
    ShowPage(panIntro);
}

void TformMain::ShowInstrumentPage() {
    ShowPage(panInstrument);
}

void TformMain::ShowConnectionPage() {
    ShowPage(panConnection);
    // Back to the normal look, after the virtual instrument may have greyed it.
    btnEmission->setCursor(Qt::PointingHandCursor);
}

void TformMain::ShowScanPage() {
    ShowPage(panScans);
    UpdateEmissionDisplay();
}

void TformMain::OnVirtualInstrument() {
    // 2 marks the virtual instrument in this window: it disables the emission button and makes
    // InstrumentConnected true.
    connection_type = 2;
    FConnection->Config.ConnectionType = 2;
    // The virtual instrument has no filament to switch: its emission counts as on.
    FConnection->Head.EmissionIsOn = true;
    ShowScanPage();
    // Set after ShowScanPage, whose display update has already disabled the emission button for
    // connection type 2.
    btnEmission->setCursor(Qt::ForbiddenCursor);
}

void TformMain::OnBack() {
    ShowStartPage();
    // Every Back, from any page, calls both disconnects unconditionally.
    FConnection->DisconnectInstrument(true);
    FInstrument->Disconnect();
}

void TformMain::OnClose() {
    // The question is asked only when a connected instrument reports emission on; after the
    // switch-off the close waits on the connector.
    if (FInstrument->Connected() && FInstrument->EmissionIsOn() &&
        AskYesNo(QStringLiteral("Emission is on, would you like to turn it off?"))) {
        FConnector->EmissionOff();
        FConnector->WaitFor(true);
    }
    // close() raises closeEvent, which also closes the log window.
    close();
}

void TformMain::closeEvent(QCloseEvent* Event) {
    // Closing by the window frame ends the program without the emission question.
    if (FLog)
        FLog->close();
    Event->accept();
}

void TformMain::OnDataImport() {
    // Patterns joined by ';' in the filter text become the space-separated list QFileDialog
    // expects, e.g. "*.png;*.bmp" becomes "*.png *.bmp".
    const QList<TFileFilter> filters = ParseFileFilter(QString::fromLatin1(ImportDialogFilter));
    QStringList names;
    for (const TFileFilter& filter : filters)
        names.append(QStringLiteral("%1 (%2)").arg(filter.Name, QString(filter.Pattern).replace(u';', u' ')));
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(names);
    // value() gives an empty string for an index outside the list.
    dialog.selectNameFilter(names.value(ImportDialogFilterIndex));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // FImport comes from CreateStartWindows, which must have run before this.
    FImport->Import(dialog.selectedFiles().first());
}

void TformMain::OnConnect(int ConnectionType) {
    // The chosen type and the current field texts are handed over on each attempt, so edits made
    // since the last attempt take effect.
    connection_type = ConnectionType;
    FFlow->Host = HostText();
    FFlow->Port = PortText();
    FFlow->SerialDevice = SerialDeviceText();
    // The flow does the connecting; its signals later update the buttons, status and page.
    FFlow->ConnectSelected(ConnectionType);
}

void TformMain::OnScan(TScanWindowKind Kind) {
    // Without a hook for scan windows, the user is told that the feature is not in this build.
    if (MainWindowHooks().OpenScanWindow)
        MainWindowHooks().OpenScanWindow(*this, Kind);
    else
        MissingFeature(ScanWindowName(Kind));
}

void TformMain::OnEmission() {
    // With emission off, the button sends the settings through the connector instead.
    if (FInstrument->EmissionIsOn())
        FConnector->EmissionOff();
    else
        FConnector->TransferSettings();
}

void TformMain::UpdateEmissionDisplay() {
    // Set on every call; the texts and picture change only when the emission state differs from
    // the one last shown.
    btnEmission->setEnabled(connection_type != 2);
    const bool on = FConnection->EmissionIsOn();
    if (on == PreviousEmissionStatus)
        return;
    PreviousEmissionStatus = on;
    labEmission->setText(on ? QStringLiteral("Emission is ON") : QStringLiteral("Emission is OFF"));
    btnEmission->setText(on ? QStringLiteral("Turn Emission OFF") : QStringLiteral("Turn Emission ON"));
    imgEmission->setPixmap(
        QIcon(on ? QStringLiteral(":/icons/emission-on.svg") : QStringLiteral(":/icons/emission-off.svg"))
            .pixmap(QSize(EmissionPictureSize, EmissionPictureSize), devicePixelRatioF()));
}

bool TformMain::InstrumentConnected() const {
    // The virtual instrument counts as connected without asking the connection.
    return connection_type == 2 || FConnection->InstrumentConnected();
}

QString TformMain::HostText() const {
    return edHost->text();
}

QString TformMain::PortText() const {
    return edPort->text();
}

QString TformMain::SerialDeviceText() const {
    // Trimmed, so a text of blanks only counts as the empty entry that searches the ports.
    return cbSerialDevice->currentText().trimmed();
}

QString TformMain::StatusText(int Panel) const {
    // Panel must be 0, 1 or 2, the indices of FStatus.
    return FStatus[Panel]->text();
}

void TformMain::SetStatusText(int Panel, const QString& Text) {
    FStatus[Panel]->setText(Text);
}

// ---- Keys ----

void TformMain::keyReleaseEvent(QKeyEvent* Event) {
    // Only these four modifiers count, so other flags such as keypad do not stop Ctrl+L or
    // Ctrl+Shift+C from matching.
    const Qt::KeyboardModifiers modifiers =
        Event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (Event->key() == Qt::Key_F10) {
        // F10 clicks the main choice of the page shown, if that page has one.
        ClickFirstVisible();
    } else if (Event->key() == Qt::Key_L && modifiers == Qt::ControlModifier) {
        if (FLog) {
            FLog->show();
            FLog->raise();
        }
    } else if (Event->key() == Qt::Key_C && modifiers == (Qt::ControlModifier | Qt::ShiftModifier)) {
        OnEnterCommand();
    } else {
        // Other keys go to the base class and are not accepted here.
        QMainWindow::keyReleaseEvent(Event);
        return;
    }
    Event->accept();
}

void TformMain::ClickFirstVisible() {
    for (QAbstractButton* button :
         {static_cast<QAbstractButton*>(btnDataAcquisition), static_cast<QAbstractButton*>(btnVirtual),
          static_cast<QAbstractButton*>(btnAnalogue)}) {
        // Each of the three buttons is on a different page, so at most one passes both checks.
        if (button->isVisibleTo(this) && button->parentWidget() == CurrentPage()) {
            button->click();
            return;
        }
    }
}

void TformMain::OnEnterCommand() {
    bool ok = false;
    const QString text = QInputDialog::getText(this, QStringLiteral("enter command"), QString(),
                                               QLineEdit::Normal, QString(), &ok);
    // A cancelled dialog sends nothing; the typed text goes to the connector as it stands, with 30
    // as the second argument.
    if (ok)
        FConnector->SendCommand(text, 30);
}

// ---- Operations of the scan windows ----

void TformMain::SetupSliders(QSlider* tbGain, QSlider* tbSEM) {
    // The gain slider moves and snaps in steps of GainTick, the SEM slider in SEMStep.
    tbGain->setTickInterval(GainTick);
    tbGain->setSingleStep(GainTick);
    tbGain->setPageStep(GainTick);
    tbSEM->setTickInterval(SEMStep);
    tbSEM->setSingleStep(SEMStep);
    tbSEM->setPageStep(SEMStep);
    // The current positions go in and the adjusted ones come back, which are written back to the
    // sliders.
    const TSliderPositions positions = ::SetupSliders(*FConnector, UsingVirtualInstrument(),
                                                      TSliderPositions{tbGain->value(), tbSEM->value()});
    tbGain->setValue(positions.Gain);
    tbSEM->setValue(positions.SEM);
}

// Reads the sliders and the global mass adjustment at the time of the call.
void TformMain::PrepareConnector(QSlider* tbGain, QSlider* tbSEM, bool AutoSettle) {
    ::PrepareConnector(*FConnector, TSliderPositions{tbGain->value(), tbSEM->value()}, AutoSettle,
                       UsingVirtualInstrument(), TMassAdjustment{MassAdjustmentK, MassAdjustmentD});
}

void TformMain::Save(QWidget* Chart, TStudy* Study, TScannedData* Scan) {
    TSaveDialog dialog;
    dialog.Filters = ParseFileFilter(QString::fromLatin1(SaveDialogFilter));
    dialog.FilterIndex = 0;
    dialog.FileName = ChartSeam().Title(Chart);
    // The dialog does not ask before replacing an existing file.
    dialog.OverwritePrompt = false;
    // The scan takes the chart's title even when the dialog is then cancelled.
    if (Scan != nullptr)
        Scan->SetTitle(dialog.FileName);
    if (!ExecuteSaveDialog(dialog))
        return;
    // Uses the file name as the dialog left it, so a name changed there is the one saved to.
    SaveAs(dialog.FileName, Chart, Study);
}

void TformMain::SaveAs(const QString& FileName, QWidget* Chart, TStudy* Study) {
    // The format is decided from the file name alone.
    const TSaveFormat format = SaveFormatOf(FileName);
    QString error;
    try {
        switch (format) {
        case TSaveFormat::Png:
        case TSaveFormat::Bmp:
            // A failed image save throws nothing, so it is turned into warning text here.
            if (!ChartSeam().Render(Chart).save(FileName, format == TSaveFormat::Png ? "PNG" : "BMP"))
                error = QStringLiteral("Unable to create file ") + FileName;
            break;
        case TSaveFormat::NativeChart:
            ChartSeam().SaveNative(Chart, FileName, error);
            break;
        case TSaveFormat::Csv:
        case TSaveFormat::Study:
            // Without a study, the CSV and study formats write nothing and show no warning.
            if (Study != nullptr)
                SaveStudyAs(*Study, FileName, format);
            break;
        case TSaveFormat::None:
            break;
        }
    } catch (const Exception& e) {
        error = e.Message();
    }
    // A single warning path covers both errors returned by the native save and thrown ones.
    if (!error.isEmpty())
        ShowWarning(error);
}
