/*
 * Runs one scan from the command line with the program's acquisition classes. RunScan builds its
 * own connector on the session's instrument, selects the loaded settings in it and creates the
 * acquisition for the kind. It then sets the slider positions and attaches a reading printer and a
 * pass counter as observers, plus a recovery copy when a file is to be written. It starts the scan
 * and pumps the event loop until the acquisition ends, the session is interrupted, the duration
 * runs out or a non-trend reading fails. Afterwards it stops the scan, waits for the stop, saves
 * the study if asked and returns 0, 1 or 130.
 */
#include "tools/sorell-cli/ScanRun.h"

#include <memory>

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include "app/acquisition/AnalogueAcquisition.h"
#include "app/acquisition/ConnectorPreparation.h"
#include "app/acquisition/HistogramAcquisition.h"
#include "app/acquisition/LeakAcquisition.h"
#include "app/acquisition/Recovery.h"
#include "app/acquisition/TrendAcquisition.h"
#include "client/VEXOConnector.h"
#include "foundation/Exceptions.h"
#include "foundation/NumberFormats.h"
#include "app/core/SorellInstrument.h"
#include "tools/sorell-cli/CliSession.h"

namespace sorellcli {

namespace {

// The main window's connector as far as a scan needs it: its replies go to the open scan.
class TScanConnector : public TVEXOConnector {
public:
    // The acquisition that replies are routed to; RunScan sets it just before Start and clears it
    // once the scan has stopped.
    TScanAcquisition* Open = nullptr;
    std::function<void(const QString& Command, const QString& Error)> OnFailure;

    void OwnCommandSucceeded(TVEXOCommand* Command) override { RouteScanReply(Open, *Command); }
    // The failure text loses its leading "!" and becomes "failed" when empty; the command text and
    // the error are read before the base class handles the failure.
    void OwnCommandFailed(TVEXOCommand* Command) override {
        QString error = Command->Response();
        if (error.startsWith(u'!'))
            error.remove(0, 1);
        const QString contents = Command->Contents;
        TVEXOConnector::OwnCommandFailed(Command);
        if (OnFailure)
            OnFailure(contents, error.isEmpty() ? QStringLiteral("failed") : error);
    }
};

// Prints each reading as the chart would show it; a point written over prints again.
class TReadingPrinter : public TAcquisitionObserver {
public:
    TReadingPrinter(TScanKind Kind, const std::function<void(const QString&)>& Output)
        : FKind(Kind)
        , FOutput(Output) {}

    // Titles of the most recent TracesChanged, looked up by trace number for the mass title of
    // trend lines; an unknown trace gives an empty title.
    QStringList Titles;

    void PointsCleared() override { FX.clear(); }
    void TracesChanged(const QStringList& titles) override { Titles = titles; }
    // The X value is stored by trace and index because PointReplaced carries only Y; any gap in
    // the list is filled with 0 by the resize.
    void PointAdded(int Trace, int Index, double X, double Y) override {
        QList<double>& xs = FX[Trace];
        if (Index >= xs.size())
            xs.resize(Index + 1);
        xs[Index] = X;
        Print(Trace, X, Y);
    }
    void PointReplaced(int Trace, int Index, double Y) override {
        // After PointsCleared, or for an index never added, the lookup falls back to an X of 0.
        Print(Trace, FX.value(Trace).value(Index), Y);
    }

private:
    static QString TimeText(double X) {
        return DateTimeToQDateTime(X).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    }

    // Analogue prints X to two decimals (for example "28.10" and a tab), histogram prints it
    // rounded to a whole mass, and trend and leak print X as a date and time, with the trend
    // adding the trace title.
    void Print(int Trace, double X, double Y) {
        const QString current = TransportFloatToStr(Y);
        switch (FKind) {
        case TScanKind::Analogue:
            FOutput(Format(QStringLiteral("%0.2f\t%s"), {X, current}));
            break;
        case TScanKind::Histogram:
            FOutput(Format(QStringLiteral("%0.0f\t%s"), {X, current}));
            break;
        case TScanKind::Trend:
            FOutput(TimeText(X) + u'\t' + Titles.value(Trace) + u'\t' + current);
            break;
        case TScanKind::Leak:
        case TScanKind::None:
            FOutput(TimeText(X) + u'\t' + current);
            break;
        }
    }

    TScanKind FKind;
    std::function<void(const QString&)> FOutput;
    // X values, keyed by trace and then by point index.
    QHash<int, QList<double>> FX;
};

// Stops a scan with passes (or rounds) once they are done: the last one clears Continuous
// before the acquisition looks at it.
class TPassCounter : public TAcquisitionObserver {
public:
    std::function<void()> LastPassDone;
    int Passes = 0;
    int Done = 0;

    // With Passes 0 nothing ever stops the scan; with Passes 3 the third finished pass calls
    // LastPassDone.
    void PassFinished() override {
        if (Passes > 0 && ++Done >= Passes && LastPassDone)
            LastPassDone();
    }
};

// Every kind except one pass runs as Continuous; the pass counter clears Continuous on the last
// pass. A leak scan gets no LastPassDone and runs until it is stopped. None yields a null pointer.
std::unique_ptr<TScanAcquisition> CreateAcquisition(const TScanOptions& scan, TCustomVEXOConnector& connector,
                                                    TPassCounter& passes) {
    switch (scan.Kind) {
    case TScanKind::Analogue: {
        auto analogue = std::make_unique<TAnalogueAcquisition>(connector);
        analogue->StartMass = scan.From;
        analogue->EndMass = scan.To;
        // The step text was checked against the increment strings, so reading it back as a number
        // uses the same transport format.
        analogue->Increment = TransportStrToFloat(scan.Step);
        analogue->Continuous = scan.Passes != 1;
        passes.LastPassDone = [a = analogue.get()] { a->Continuous = false; };
        return analogue;
    }
    case TScanKind::Histogram: {
        auto histogram = std::make_unique<THistogramAcquisition>(connector);
        histogram->StartMass = scan.From;
        histogram->EndMass = scan.To;
        histogram->Continuous = scan.Passes != 1;
        passes.LastPassDone = [h = histogram.get()] { h->Continuous = false; };
        return histogram;
    }
    case TScanKind::Trend: {
        auto trend = std::make_unique<TTrendAcquisition>(connector);
        trend->MassRows.clear();
        for (double mass : scan.Masses)
            trend->MassRows << LocalFloatToStr(mass);
        trend->Interval = scan.Interval;
        // The round's last reading arrives inside the routing; the trend stops after it.
        passes.LastPassDone = [t = trend.get()] { QTimer::singleShot(0, [t] { t->Stop(); }); };
        return trend;
    }
    case TScanKind::Leak: {
        auto leak = std::make_unique<TLeakAcquisition>(connector);
        leak->Mass = scan.Mass;
        return leak;
    }
    case TScanKind::None:
        break;
    }
    return nullptr;
}

// The window's chart title, which its "Save as..." gives the scan.
QString ChartTitle(TScanKind Kind) {
    // Leak and None both reach the final return and get "Leak scan".
    switch (Kind) {
    case TScanKind::Analogue:
        return QStringLiteral("Analogue scan");
    case TScanKind::Histogram:
        return QStringLiteral("Histogram scan");
    case TScanKind::Trend:
        return QStringLiteral("Trend scan");
    case TScanKind::Leak:
    case TScanKind::None:
        break;
    }
    return QStringLiteral("Leak scan");
}

// Blocks until `done` holds; it depends on events such as replies or timers arriving to wake the
// loop again.
void WaitUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

// Options.Scan must be set, since it is dereferenced without a check. The return value is the exit
// status: 0, 1 after a failure, or 130 after Ctrl+C.
int RunScan(const TCliOptions& Options, TCliSession& Session,
            const std::function<void(const QString&)>& Output,
            const std::function<void(const QString&)>& Error) {
    const TScanOptions& scan = *Options.Scan;
    TScanConnector connector;
    connector.SetName(QStringLiteral("sorell-cli scan"));
    connector.AutoSeize = true;
    connector.SetInstrument(&Session.Instrument());
    Session.SelectLoadedSettings(connector);

    TPassCounter passes;
    // A trend without --passes gets 0 rounds and runs until it is stopped, even though the default
    // in TScanOptions is 1; every other case uses the given or default count.
    passes.Passes = scan.Kind == TScanKind::Trend && !scan.PassesGiven ? 0 : scan.Passes;
    const std::unique_ptr<TScanAcquisition> acquisition = CreateAcquisition(scan, connector, passes);
    const bool usingVirtual = Options.Link == TLinkChoice::Virtual;
    // Positions come from the connector's selected settings, and only --gain or --sem values of 0
    // or above replace them.
    TSliderPositions sliders = SetupSliders(connector, usingVirtual, {});
    if (scan.Gain >= 0)
        sliders.Gain = scan.Gain;
    if (scan.SEM >= 0)
        sliders.SEM = scan.SEM;
    // Makes sure the missing-settings warning is printed once, however often Prepare is called.
    bool noted = false;
    acquisition->Prepare = [&](bool autoSettle) {
        const TPreparation prepared =
            PrepareConnector(connector, sliders, autoSettle, usingVirtual, TMassAdjustment{});
        if (prepared == TPreparation::WithoutSettings && !noted) {
            noted = true;
            Error(QStringLiteral(
                "no instrument settings are loaded: the scan runs with the instrument's present "
                "settings, without the gain and SEM positions"));
        }
    };

    TReadingPrinter printer(scan.Kind, Output);
    acquisition->AddObserver(&printer);
    acquisition->AddObserver(&passes);
    std::unique_ptr<TRecoveryCopy> recovery;
    // A recovery copy is made only when a file will be written; if it cannot be created, this is
    // reported and the scan runs on without it.
    if (!scan.Out.isEmpty()) {
        try {
            recovery = std::make_unique<TRecoveryCopy>(*acquisition);
        } catch (const Exception& e) {
            Error(QStringLiteral("no recovery copy is kept: ") + e.Message());
        }
    }

    // A failed reading ends the pass it belonged to; a trend goes on with its next round, as
    // its window does.
    int status = 0;
    // For a trend the status stays 0, so the wait goes on after a failed reading; for every other
    // kind the status becomes 1 and ends the wait.
    connector.OnFailure = [&](const QString& command, const QString& error) {
        Error(QStringLiteral("%1: %2").arg(command.trimmed(), error));
        if (scan.Kind != TScanKind::Trend)
            status = 1;
    };
    bool timeUp = false;
    QTimer duration;
    if (scan.Duration > 0) {
        duration.setSingleShot(true);
        // The duration is converted to milliseconds, so 2.5 seconds starts a 2500 ms timer; the
        // flag ends the wait below.
        duration.callOnTimeout([&timeUp] { timeUp = true; });
        duration.start(static_cast<int>(scan.Duration * 1000));
    }

    // Set before Start so that the scan's first replies reach the acquisition.
    connector.Open = acquisition.get();
    acquisition->Start();
    WaitUntil([&] { return !acquisition->Acquiring() || Session.Interrupted() || timeUp || status != 0; });
    // Still acquiring here means the wait ended because of an interrupt, the time limit or a
    // failure.
    if (acquisition->Acquiring()) {
        acquisition->Stop();
        // The scan's STOP is answered before the link goes.
        WaitUntil([&] { return connector.Commands->Count() == 0; });
    }
    connector.Open = nullptr;
    // An interrupt gives 130 only when no failure has already set the status to 1.
    if (Session.Interrupted() && status == 0)
        status = 130;

    if (!scan.Out.isEmpty()) {
        TStudy& study = acquisition->Study();
        // Only a non-trend scan gets the chart title on its first item; a trend keeps its own
        // titles.
        if (scan.Kind != TScanKind::Trend && study.Count() > 0)
            study.GetItem(0)->SetTitle(ChartTitle(scan.Kind));
        try {
            if (scan.Out.endsWith(QLatin1String(".kzcs")))
                study.SaveToXMLFile(scan.Out, true);
            else
                study.ExportCSV(scan.Out, true);
        } catch (const Exception& e) {
            Error(e.Message());
            // When saving fails, the recovery file is kept and its name is printed, so the
            // readings are not lost.
            if (recovery) {
                recovery->KeepFile = true;
                Error(QStringLiteral("the readings stay in ") + recovery->FileName());
            }
            status = 1;
        }
    }
    // Detaches the connector from the instrument before it goes out of scope at the end of the
    // function.
    connector.SetInstrument(nullptr);
    return status;
}

}  // namespace sorellcli
