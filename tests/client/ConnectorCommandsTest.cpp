// The commands a connector builds: readings, scans, units, the ECU text, emission, and the
// settings transfer from a complete settings document, which sends only what changed.
#include <QDir>
#include <QLocale>

#include <gtest/gtest.h>

#include "client/SettingsDocument.h"
#include "client/VEXOConnector.h"
#include "client/vexoClient.h"
#include "foundation/FormatSettings.h"
#include "foundation/HeadlessUiHooks.h"
#include "foundation/xmlDocument.h"
#include "tests/client/ScriptedInstrument.h"
#include "tests/support/EventLoop.h"
#include "tests/support/GermanLocalFormat.h"

using clienttest::TRecordingConnector;
using clienttest::EngineAnswer;
using clienttest::TScriptedInstrument;

namespace {

// A main-window style connector that records its own completions.
class TRecordingSettingsConnector : public TVEXOConnector {
public:
    // Contents of each own command that failed, in the order of failure.
    QStringList Failed;
    // Records the failure and then calls the base handler, so the connector's own reaction to the
    // failure is kept.
    void OwnCommandFailed(TVEXOCommand* Command) override {
        Failed << Command->Contents;
        TVEXOConnector::OwnCommandFailed(Command);
    }
};

// An instrument with the full settings document loaded, and a connector that selects the
// document's default settings.
struct TTransferRig {
    TScriptedInstrument instrument;
    TRecordingSettingsConnector connector;
    TxmlDocument document;
    TDefaultSettings defaults;
    // Read by the responder each time a command is answered. The fixture shares it through a
    // reference.
    bool emission = false;

    // Steps in order: AutoSeize is set before the instrument is bound, the settings lists are
    // loaded from the fixture named by SORELL_SOURCE_DIR, and then the instrument state comes from
    // the document's Instrument node. A failed list load throws, so no test runs on a half-built
    // rig.
    TTransferRig() {
        connector.AutoSeize = true;
        connector.SetInstrument(&instrument);
        document.Load(QDir(qEnvironmentVariable("SORELL_SOURCE_DIR"))
                          .filePath("tests/client/fixtures/settings-full.xml"));
        if (!LoadInstrumentSettingsLists(document, instrument, defaults))
            throw Exception("the settings fixture did not load");
        instrument.Load(document.Root()->NodeByName("Instrument"));
        // Selects each default set's group by index, from 4 for RF down to 1 for the amplifier.
        // Index 0 is left for the initial amplifier settings.
        for (const auto& [index, settings] :
             std::initializer_list<std::pair<int, TInstrumentSettings*>>{{4, defaults.RFSettings},
                                                                         {3, defaults.LensSettings},
                                                                         {2, defaults.InletSettings},
                                                                         {1, defaults.AmpSettings}})
            connector.SetByIndex(index, settings->GroupName);
        // The connector resolves its settings by these descriptions against the instrument's
        // lists.
        connector.RFSettingsName = defaults.RFSettings->Description;
        connector.LensSettingsName = defaults.LensSettings->Description;
        connector.InletSettingsName = defaults.InletSettings->Description;
        connector.AmpSettingsName = defaults.AmpSettings->Description;
        // The lambda reads emission through this, so later changes to the flag change the answers.
        instrument.Responder = [this](const QString& command) { return EngineAnswer(emission, command); };
    }

    // Runs a transfer to its end and returns the commands it put on the wire.
    QStringList Transfer() {
        // Counting the sent commands first lets one rig run several transfers and report each one
        // separately.
        const qsizetype before = instrument.Sent.size();
        connector.TransferSettings();
        // A transfer has ended once the connector has released the instrument and is no longer
        // waiting to seize it.
        testsupport::WaitUntil([this] { return !connector.Seized() && !connector.Seizing; });
        return instrument.SentCommands().mid(before);
    }
};

// These members are references into one rig, so tests reach the rig's parts by short names.
class ConnectorCommandsTest : public ::testing::Test {
protected:
    THeadlessUiHooks hooks;
    TScopedUiHooks installed{hooks};
    TTransferRig rig;
    TScriptedInstrument& instrument = rig.instrument;
    TRecordingSettingsConnector& connector = rig.connector;
    TDefaultSettings& defaults = rig.defaults;
    bool& emission = rig.emission;

    QStringList Transfer() { return rig.Transfer(); }
};

}  // namespace

TEST_F(ConnectorCommandsTest, ReadingTextsTellWholeMassesFromFractions) {
    const TGermanLocalFormat german;
    TRecordingConnector queue(&instrument, false);
    struct Case {
        double mass;
        bool autoCenter;
        QString text;
        int timeout;
    };
    // Masses as close as 27.9995 and 44.0004 are written as whole numbers. Only whole masses with
    // auto-centering get " AUTOCENTER" and a timeout of 60. Fractions get three decimals and lose
    // auto-centering, as 28.5 shows, and a mass of 0 leaves the mass field empty.
    const Case cases[] = {
        {28, true, "READ ELECTROMETER 28 AUTOCENTER", 60},
        {28.5, true, "READ ELECTROMETER 28.500", 30},
        {0, true, "READ ELECTROMETER ", 30},
        {27.9995, false, "READ ELECTROMETER 28", 30},
        {44.0004, true, "READ ELECTROMETER 44 AUTOCENTER", 60},
        {18.25, false, "READ ELECTROMETER 18.250", 30},
        {2, false, "READ ELECTROMETER 2", 30},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mass);
        // The index argument is stored on the command, and the pre-increment numbers the cases
        // from 1.
        TVEXOCommand* read = queue.ReadAMP(c.mass, c.autoCenter, ++index);
        EXPECT_EQ(read->Contents, c.text);
        EXPECT_EQ(read->Kind, ckReadElectrometer);
        EXPECT_EQ(read->GetParam, "ELECTROMETER");
        EXPECT_EQ(read->Mass, c.mass);
        EXPECT_EQ(read->Index, index);
        EXPECT_EQ(read->Timeout, c.timeout);
    }
}

TEST_F(ConnectorCommandsTest, ScanAndUnitTextsUseTheTransportFormat) {
    const TGermanLocalFormat german;
    TRecordingConnector queue(&instrument, false);
    struct Case {
        const char* name;
        std::function<TVEXOCommand*()> make;
        QString text;
        TCommandKind kind;
    };
    // A leak scan at mass 4 is an ASCAN whose start and end are both 4, with a step of zero. SEM
    // voltage uses the two-blank, two-decimal double form.
    const Case cases[] = {
        {"analogue scan", [&] { return queue.StartASCAN(1, 100, 0.1, 0); }, "ASCAN 1.000 100.000 0.100 0",
         ckASCAN},
        {"leak scan", [&] { return queue.StartLeakScan(4); }, "ASCAN 4.000 4.000 0.000 0", ckASCAN},
        {"stop", [&] { return queue.StopASCAN(); }, "STOP", ckStop},
        {"volts", [&] { return queue.SetUnits(iuVolts); }, "SET UNITS VOLTS", ckSetUnits},
        {"amps", [&] { return queue.SetUnits(iuAmps); }, "SET UNITS AMPS", ckSetUnits},
        {"pressure", [&] { return queue.SetUnits(iuPressure); }, "SET UNITS PRESSURE", ckSetUnits},
        {"raw", [&] { return queue.SetUnits(iuRaw); }, "SET UNITS RAW", ckSetUnits},
        {"SEM", [&] { return queue.SetSemVoltage(1250.5); }, "SET SEM_VOLTAGE  1250.50", ckSetSEM},
        {"ADC input", [&] { return queue.SetADCInput(2); }, "SET ADC_INPUT 2", ckSetADCInput},
        {"streams and pumps", [&] { return queue.SetStreamsAndPumps(3, 1); }, "SET STREAMS_PUMPS 3 1",
         ckSetStreamsPumps},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TVEXOCommand* command = c.make();
        EXPECT_EQ(command->Contents, c.text);
        EXPECT_EQ(command->Kind, c.kind);
    }
    // A leak scan also records its single mass as both start and end mass.
    TVEXOCommand* leak = queue.StartLeakScan(4);
    EXPECT_EQ(leak->StartMass, 4);
    EXPECT_EQ(leak->EndMass, 4);
}

TEST_F(ConnectorCommandsTest, TheECUTextKeepsItsSpacingAndExponentForm) {
    const TGermanLocalFormat german;
    struct Case {
        const char* name;
        bool dualRange;
        double rfOffset;
        double dcOffset;
        QString text;
    };
    // The second case shows what changes. Single range writes 0.00 in the fifth field instead of
    // 12.50. The 0.5 RF offset turns 14.2 into 14.7 and -35.5 into -35.0. The -10 DC offset turns
    // 210 into 200. The exponent form and the wide spacing stay as stored.
    const Case cases[] = {
        {"as stored", true, 0, 0,
         "312.500000 14.200000     2480.000000 -35.500000     12.50     105.800000 210.000000     "
         "3.50000000000000E+000  32768"},
        {"single range and offsets", false, 0.5, -10,
         "312.500000 14.700000     2480.000000 -35.000000     0.00     105.800000 200.000000     "
         "3.50000000000000E+000  32768"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only this instrument flag differs between the cases, yet the expected text follows it.
        instrument.DualMassRange = c.dualRange;
        EXPECT_EQ(TCustomVEXOConnector::ECUText(*defaults.RFSettings, c.rfOffset, c.dcOffset), c.text);
    }
}

TEST_F(ConnectorCommandsTest, EmissionOnUsesTheLensCurrentLimitRoundedToEven) {
    struct Case {
        double limit;
        int filament;
        QString text;
    };
    // Limits are rounded half to even: 86.5 gives 86 and 87.5 gives 88. A limit of 0 also yields
    // 86. Filament 0 is sent as 1, while 2 stays 2.
    const Case cases[] = {
        {0, 1, "SET Emission 1 86"}, {86.5, 2, "SET Emission 2 86"}, {87.5, 0, "SET Emission 1 88"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        TScriptedInstrument fresh;
        // A fresh instrument per case keeps one case's lens limit and filament out of the next
        // case.
        TRecordingConnector queue(&fresh, false);
        fresh.LensSettings()->CurrentLimit = c.limit;
        fresh.LensSettings()->ElectronEnergy = -70;
        fresh.Values().SetFilament(c.filament);
        queue.EmissionOn(true);
        QStringList contents;
        for (int i = 0; i < queue.Commands->Count(); ++i)
            contents << queue.Commands->Items(i)->Contents;
        // Turning emission on queues both temperature reads and the electron energy ahead of the
        // emission command itself.
        EXPECT_EQ(contents.mid(0, 4),
                  (QStringList{"READ TEMP", "READ RF_TEMP", "SET EENERGY  -70.00", c.text}));
        EXPECT_EQ(queue.Commands->Items(3)->Kind, ckSetEmissionON);
        // The emission command gets a timeout of 120 instead of the default 30.
        EXPECT_EQ(queue.Commands->Items(3)->Timeout, 120);
    }
}

TEST_F(ConnectorCommandsTest, ASettingsTransferSendsEverythingAndThenOnlyWhatChanged) {
    const TRFSettings& rf = *defaults.RFSettings;
    // With nothing sent before, the first transfer sends every setting, including the emission
    // sequence with the limit of 86 taken from the lens settings.
    const QStringList first = {
        "SET RF_FREQ  2.01",
        "READ TEMP",
        "READ RF_TEMP",
        "SET EENERGY  -70.00",
        "SET Emission 1 86",
        "READ emission",
        "READ FIL_MONITOR",
        "SET ADC_INPUT 0",
        "SET AMP_GAIN 100G 1500",
        "SET AVERAGING 0",
        "SET TGD 1 2 8000",
        "SET SEM_VOLTAGE  1800.00",
        "SET SETTLING_TIME 120 0.250 ",
        "SET ECU_RESOLUTION 312.500000 14.200000     2480.000000 -35.500000     12.50     105.800000 "
        "210.000000     "
        "3.50000000000000E+000  32768",
        "SET DAC_ALIGNMENT " + rf.DACAlignment.AsString(),
        "SET GAIN_DSP_ALIGNMENT " + rf.GainAlignment,
        "SET DC_ALIGNMENT ",
        "SET PRESSURE_ALIGNMENT 1.85E+04 -2.5E-11",
        "SET RF_FREQ  2.01",
        "SET STREAMS_PUMPS 1 1",
        "SET FOCUS  -70.00",
        "SET EENERGY  -70.00",
        "SET SOURCE_CURRENT  1.20",
        "SET SOURCE_VOLTAGE  7.70",
        "READ FIL_MONITOR",
    };
    EXPECT_EQ(Transfer(), first);
    EXPECT_TRUE(instrument.EmissionIsOn());
    EXPECT_TRUE(instrument.TGDIsSet());
    EXPECT_EQ(instrument.CurrentTGD().Decimation, 8000);
    EXPECT_TRUE(connector.Failed.isEmpty());
    EXPECT_EQ(instrument.LensSettings()->CurrentLimit, 86);

    // Advancing the instrument by 20 does not count as a change. With the settings equal and
    // emission already on, the second transfer sends nothing.
    instrument.Advance(20);
    EXPECT_EQ(Transfer(), QStringList{}) << "nothing changed and the emission is on";

    // Only the gain and the SEM voltage go out. Gain 10 appears as 10G, and the SEM offset of 100
    // lifts 1800 to 1900 for this one transfer.
    defaults.AmpSettings->Gain = 10;
    connector.SEMOffset = 100;
    EXPECT_EQ(Transfer(), (QStringList{"SET AMP_GAIN 10G 1500", "SET SEM_VOLTAGE  1900.00"}));
    EXPECT_EQ(connector.SEMOffset, 0) << "the offsets apply to one transfer";
}

TEST_F(ConnectorCommandsTest, AFailureEndsTheTransferAndTheNextOneSendsEverythingAgain) {
    const QStringList full = Transfer();
    // Only the amplifier gain command fails; every other command still gets the engine's answer.
    instrument.Responder = [this](const QString& command) -> std::optional<QString> {
        if (command.startsWith("SET AMP_GAIN"))
            return QStringLiteral("!Error: bad gain failed");
        return EngineAnswer(emission, command);
    };
    defaults.AmpSettings->Gain = 10;
    // The failure stops the transfer at that command, records it in Failed and LastError, and
    // leaves nothing queued.
    EXPECT_EQ(Transfer(), QStringList{"SET AMP_GAIN 10G 1500"});
    EXPECT_EQ(connector.Failed, QStringList{"SET AMP_GAIN 10G 1500"});
    EXPECT_EQ(connector.LastError, "!Error: bad gain failed");
    EXPECT_EQ(connector.Commands->Count(), 0);

    instrument.Responder = [this](const QString& command) { return EngineAnswer(emission, command); };
    // After the failure nothing counts as already sent. Settings unchanged since the full
    // transfer, such as the RF frequency and the DC alignment, go out again, but the emission
    // command is skipped because emission is on.
    const QStringList again = Transfer();
    EXPECT_TRUE(again.contains("SET RF_FREQ  2.01"));
    EXPECT_TRUE(again.contains("SET DC_ALIGNMENT "));
    EXPECT_TRUE(again.contains("SET AMP_GAIN 10G 1500"));
    EXPECT_FALSE(again.contains("SET Emission 1 86")) << "the emission is known to be on";
}

TEST_F(ConnectorCommandsTest, TransferVariants) {
    // The lambdas capture this pointer by reference, so each one sees the fresh rig it is pointed
    // at just before prepare runs.
    TTransferRig* current = nullptr;
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QStringList present;
        QStringList absent;
    };
    // An unresolvable amplifier name drops every amplifier command but keeps the rest. A source
    // voltage of 8 is sent as 10.00. A gain alignment that is empty, of another form or starts
    // with lower-case t goes out as GAIN_ALIGNMENT. Forced auto-settle appends AUTO, and averaging
    // filter 16 replaces AVERAGING 0.
    const Case cases[] = {
        {"without amplifier settings",
         [&] { current->connector.AmpSettingsName = "no such set"; },
         {"SET SOURCE_VOLTAGE  7.70", "SET DC_ALIGNMENT "},
         {"SET AMP_GAIN", "SET AVERAGING", "SET TGD", "SET SEM_VOLTAGE", "SET SETTLING_TIME"}},
        {"source voltage limited to 10",
         [&] {
             current->defaults.LensSettings->FSourceVoltage = 8;
             current->defaults.LensSettings->EmissionCurrent = 3;
         },
         {"SET SOURCE_VOLTAGE  10.00", "SET SOURCE_CURRENT  3.00"},
         {}},
        {"gain alignment of another form",
         [&] { current->defaults.RFSettings->GainAlignment = "100M 2 1.0 0.0"; },
         {"SET GAIN_ALIGNMENT 100M 2 1.0 0.0"},
         {"SET GAIN_DSP_ALIGNMENT"}},
        {"empty gain alignment",
         [&] { current->defaults.RFSettings->GainAlignment.clear(); },
         {"SET GAIN_ALIGNMENT "},
         {"SET GAIN_DSP_ALIGNMENT"}},
        {"lower-case t is not the SEM form",
         [&] { current->defaults.RFSettings->GainAlignment = "t1200 1G 2 1 0"; },
         {"SET GAIN_ALIGNMENT t1200 1G 2 1 0"},
         {}},
        {"forced auto-settle",
         [&] { current->connector.ForceAutoSettle = true; },
         {"SET SETTLING_TIME 120 0.250 AUTO"},
         {}},
        {"filter averaging",
         [&] {
             current->defaults.AmpSettings->FilterType = ftAveraging;
             current->defaults.AmpSettings->FilterParams = "16";
         },
         {"SET AVERAGING 16"},
         {"SET AVERAGING 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own rig, so changes made by prepare never carry over. The fixture's
        // rig stays unused here.
        TTransferRig fresh;
        current = &fresh;
        c.prepare();
        const QStringList sent = fresh.Transfer();
        for (const QString& text : c.present)
            EXPECT_TRUE(sent.contains(text)) << text.toStdString();
        // Absent entries are prefixes, so any sent command that starts with one fails the case.
        for (const QString& text : c.absent) {
            for (const QString& command : sent)
                EXPECT_FALSE(command.startsWith(text)) << command.toStdString();
        }
    }
}

// An unresolvable RF settings name makes TransferSettings throw before anything is queued or sent.
TEST_F(ConnectorCommandsTest, MissingSettingsAreRefusedWithoutQueuingAnything) {
    connector.RFSettingsName = "no such set";
    EXPECT_THROW(connector.TransferSettings(), Exception);
    EXPECT_EQ(connector.Commands->Count(), 0);
    EXPECT_TRUE(instrument.Sent.isEmpty());
}

TEST_F(ConnectorCommandsTest, TheSelectionResolvesAgainstTheInstrumentsLists) {
    EXPECT_EQ(connector.AmpSettings(), defaults.AmpSettings);
    EXPECT_EQ(connector.RFSettings(), defaults.RFSettings);
    EXPECT_EQ(connector.LensSettings(), defaults.LensSettings);
    EXPECT_EQ(connector.InletSettings(), defaults.InletSettings);
    // The rig selects no initial amplifier settings.
    EXPECT_EQ(connector.InitialAmpSettings(), nullptr);
    TAmpSettings* fast = instrument.AmpSettingsList->Find("Fast survey", "Factory");
    ASSERT_NE(fast, nullptr);
    // Index 0 with a settings pointer sets both the initial amplifier settings and their name.
    connector.SetByIndex(0, fast);
    EXPECT_EQ(connector.InitialAmpSettings(), fast);
    EXPECT_EQ(connector.InitialAmpSettingsName, "Fast survey");
    // Switching index 1 to another group leaves the amplifier description unresolved.
    connector.SetByIndex(1, "Other group");
    EXPECT_EQ(connector.AmpSettings(), nullptr);
    connector.AmpSettingsName.clear();
    EXPECT_EQ(connector.AmpSettings(), nullptr) << "no overall settings are selected";
    // Without an instrument nothing resolves, yet the connector stays listed in VEXOConnectors.
    connector.SetInstrument(nullptr);
    EXPECT_EQ(connector.RFSettings(), nullptr);
    EXPECT_TRUE(VEXOConnectors().contains(&connector));
}
