// The recovery copy of an acquiring study: written as readings come, readable at any time, held
// against other programs while its own runs, and gone after a normal end.
#include "app/acquisition/Recovery.h"

#include <gtest/gtest.h>

#include "app/acquisition/LeakAcquisition.h"
#include "foundation/HeadlessUiHooks.h"
#include "tests/acquisition/ScanRig.h"
#include "tests/acquisition/SettingsRig.h"
#include "tests/support/TempFolder.h"

using acquisitiontest::TRoutingConnector;
using acquisitiontest::TSettingsRig;

TEST(RecoveryCopy, KeepsTheStudyWhileAcquiringAndGoesAtANormalEnd) {
    THeadlessUiHooks hooks;
    const TScopedUiHooks installed(hooks);
    TSettingsRig<TRoutingConnector> rig(false);
    // ASCAN commands get an OK; everything else goes to the rig's engine answers.
    rig.instrument.Responder = [&rig](const QString& command) -> std::optional<QString> {
        if (command.startsWith("ASCAN "))
            return QStringLiteral("OK, starting scan");
        return acquisitiontest::EngineAnswer(rig.emission, command);
    };
    testsupport::TTempFolder folder;
    const QString recovery = folder.Path("Recovery");
    TLeakAcquisition leak(rig.connector);
    // Open points at leak, which is destroyed before rig, so it is reset at the end and the rig
    // never holds a pointer to it afterwards.
    rig.connector.Open = &leak;
    QString fileName;
    {
        TRecoveryCopy copy(leak, recovery, 20);
        fileName = copy.FileName();
        EXPECT_TRUE(fileName.startsWith(recovery + "/trend-")) << fileName.toStdString();
        leak.Start();
        int id = -1;
        // The scan's id is taken from the ASCAN command the instrument was sent, so the readings
        // can be framed with it.
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            for (const QString& text : rig.instrument.Sent) {
                if (clienttest::CommandOf(text).startsWith("ASCAN"))
                    id = clienttest::IdOf(text);
            }
            return id >= 0;
        }));
        for (const char* reading : {"1E-10", "2E-10", "3E-10"})
            rig.instrument.Receive(clienttest::Frame(id, reading));
        // Waits until the copy has been written at least once with the three readings.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return copy.Saves > 0; }));

        TStudy saved;
        TRecoveryStore::Load({fileName, {}}, saved);
        ASSERT_EQ(saved.Count(), 1);
        EXPECT_EQ(saved.Kind(), skTrends);
        ASSERT_EQ(saved.GetItem(0)->Count(), 3);
        EXPECT_EQ(saved.GetItem(0)->GetItem(2)->Intensity(), 3E-10);
        EXPECT_TRUE(TRecoveryStore(recovery).Studies().isEmpty()) << "a copy in use is not offered";

        const int saves = copy.Saves;
        // 60 ms without new readings must not add a save.
        testsupport::ProcessEventsFor(std::chrono::milliseconds(60));
        EXPECT_EQ(copy.Saves, saves) << "nothing new, nothing written";
        leak.Stop();
    }
    EXPECT_FALSE(QFile::exists(fileName));
    EXPECT_TRUE(TRecoveryStore(recovery).Studies().isEmpty());
    rig.connector.Open = nullptr;
}
