#include "engine/HeadTests.h"

#include "engine/CommandCodes.h"
#include "engine/CommandSteps.h"
#include "engine/ElectrometerReadings.h"
#include "engine/HeadState.h"
#include "engine/ReadingUnits.h"
#include "engine/VexoCommands.h"
#include "foundation/DelphiFormat.h"

namespace vexo::headtests {

namespace {

// The RF test's verdict: the amplitude monitor must read off both rails and below 90 % of
// full scale (a stage that runs away drives it there).
constexpr double RFTestCeiling = 15099493.5;
constexpr int RFTestReadings = 10;
// The converter input the RF amplitude monitor and the filament monitor are wired to.
constexpr int RFMonitorInput = 1;
constexpr int FilamentMonitorInput = 5;
// The sample rate the filament monitor is read at.
constexpr int FilamentMonitorRate = 2;

// The time of a test is that of its readings (the second pass), so that a test that failed
// without reading the head is run again as soon as the emission is switched on.
TPrepareResult RFTestFailed(TCommandContext& Context, const QString& Text) {
    Context.Head.RFTestStatus = rstsFailed;
    Context.Command.SetResponse(Text);
    return prFail;
}

}  // namespace

TPrepareResult PrepareRFTest(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    THeadState& head = Context.Head;
    if (command.Stage == 0) {
        if (head.RFFrequency == 0) {
            return RFTestFailed(Context, QStringLiteral("!RF Frequency not set"));
        }
        TVexoCommands& queue = Context.Commands;
        queue.AddCommandAfter(QStringLiteral("SET ADC_INPUT 0"), &command);
        for (const QString& text :
             {QStringLiteral("SET SEM_VOLTAGE 0"), QStringLiteral("SET RF_GAIN HIGH"),
              QStringLiteral("SET ADC_INPUT %1").arg(RFMonitorInput), QStringLiteral("SET DACS $8000 2000"),
              QStringLiteral("SET TGD 2 2 2000"), QStringLiteral("SET HT ON")}) {
            queue.AddChildCommandBefore(text, &command);
        }
        queue.AddChildCommandBefore(QStringLiteral("READ ELECTROMETER"), &command)->RepeatCount =
            RFTestReadings;
        command.Stage = 1;
        return prRestart;
    }
    head.RFTestTime = Now();
    const double reading = Context.Readings.PreviousFinal;
    if (reading == 0 || reading == readings::FullScale || reading > RFTestCeiling) {
        return RFTestFailed(Context, QStringLiteral("!Unexpected RF test reading!"));
    }
    head.RFTestStatus = rstsOK;
    command.Finished(QStringLiteral("OK"));
    return prProceed;
}

TPrepareResult PrepareFilMonitorAdc(TCommandContext& Context) {
    TVexoCommand& command = Context.Command;
    TElectrometerReadings& readings = Context.Readings;
    // The virtual instrument answers from the emission alone; it has no monitor to read.
    if (Context.Engine.VirtualMode()) {
        return prProceed;
    }
    if (command.Stage == 0) {
        TVexoCommands& queue = Context.Commands;
        const int rate = Context.Head.CurrentSampleRate;
        const int input = readings.ADCInput;
        // Behind it, the input first and then the bandwidth, as they were (an unknown
        // bandwidth cannot be restored; an unknown input goes back to the electrometer).
        if (rate != FilamentMonitorRate && rate >= 0) {
            queue.AddCommandAfter(QStringLiteral("SET AMP_BANDWIDTH %1").arg(rate), &command);
        }
        if (input != FilamentMonitorInput) {
            queue.AddCommandAfter(QStringLiteral("SET ADC_INPUT %1").arg(std::max(input, 0)), &command);
        }
        if (rate != FilamentMonitorRate) {
            queue.AddChildCommandBefore(QStringLiteral("SET AMP_BANDWIDTH %1").arg(FilamentMonitorRate),
                                        &command);
        }
        if (input != FilamentMonitorInput) {
            queue.AddChildCommandBefore(QStringLiteral("SET ADC_INPUT %1").arg(FilamentMonitorInput),
                                        &command);
        }
        queue.AddChildCommandBefore(ecReadingStep, &command);
        command.Stage = 1;
        return prRestart;
    }
    // The result is oriented as an electrometer reading is; the monitor's formula wants the
    // inverted code the Faraday orientation gives, whatever the SEM does.
    const double result = readings.PreviousFinal;
    const double value = Context.Head.SemActive ? readings::FullScale - result : result;
    const double volts = value * 20 / readings::FullScale;
    const double monitor = -(volts - 10) * 1.7 / 2.1;
    Context.Head.LastFilMonitor = monitor;
    command.Finished(Format(QStringLiteral("%0.4f"), {monitor}));
    return prProceed;
}

}  // namespace vexo::headtests
