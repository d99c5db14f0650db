/*
 * Tests where the program finds its folders and files: the per-user data folder taken from
 * XDG_DATA_HOME, the program folder next to the executable, the lookup of shipped data files, the
 * application title, and the environment switch for LogVexo. EnvironmentScope changes one variable
 * for a block and puts it back afterwards, so cases do not leak settings into each other.
 */
#include "foundation/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "foundation/Settings.h"

namespace {

// Points one environment variable elsewhere for the test's lifetime.
class EnvironmentScope {
public:
    // Records whether the variable was set, and its old value, before overwriting it, so the
    // destructor can tell "unset" from "set to empty".
    EnvironmentScope(const char* name, const QByteArray& value)
        : FName(name)
        , FWasSet(qEnvironmentVariableIsSet(name))
        , FSaved(qgetenv(name)) {
        qputenv(name, value);
    }
    ~EnvironmentScope() {
        if (FWasSet) {
            qputenv(FName, FSaved);
        } else {
            qunsetenv(FName);
        }
    }

private:
    const char* FName;
    bool FWasSet;
    QByteArray FSaved;
};

// An absolute XDG_DATA_HOME is used as the base. InitializeFolders also creates a sibling of the
// data folder's last level. An empty or relative value is ignored, and the base falls back to
// ~/.local/share.
TEST(Folders, DataFolderLiesBelowTheXdgDataHome) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    {
        const EnvironmentScope xdg("XDG_DATA_HOME", home.path().toUtf8());
        EXPECT_EQ(DataFolder(), home.path() + QStringLiteral("/Quarvex/Vexo Server/"));
        ASSERT_TRUE(InitializeFolders());
        EXPECT_TRUE(QDir(home.path() + QStringLiteral("/Quarvex/Tamberly")).exists());
    }
    for (const QByteArray& ignored : {QByteArray(), QByteArray("relative/path")}) {
        const EnvironmentScope xdg("XDG_DATA_HOME", ignored);
        EXPECT_EQ(DataFolder(), QDir::homePath() + QStringLiteral("/.local/share/Quarvex/Vexo Server/"));
    }
}

TEST(Folders, ProgramFolderIsTheExecutablesFolder) {
    EXPECT_EQ(ProgramFolder(), QCoreApplication::applicationDirPath() + u'/');
    // The program folder is the first place searched for data files.
    EXPECT_EQ(ProgramDataFolders().first(), ProgramFolder());
}

// The process id in the name keeps parallel runs apart. The lookup returns the full path only
// while the file exists; a name that climbs out of the folder, or an empty name, gives an empty
// result.
TEST(Folders, ShippedFilesAreFoundInTheProgramFolderOnly) {
    const QString name = QStringLiteral("sorell-folders-test-%1.csv").arg(QCoreApplication::applicationPid());
    EXPECT_EQ(FindProgramDataFile(name), QString());
    QFile shipped(ProgramFolder() + name);
    ASSERT_TRUE(shipped.open(QIODevice::WriteOnly));
    shipped.close();
    EXPECT_EQ(FindProgramDataFile(name), ProgramFolder() + name);
    // A name is a file name: anything that walks out of the folders is not looked up.
    EXPECT_EQ(FindProgramDataFile(QStringLiteral("../foundation/") + name), QString());
    EXPECT_EQ(FindProgramDataFile(QString()), QString());
    shipped.remove();
    EXPECT_EQ(FindProgramDataFile(name), QString());
}

// The title is shared state, so the test sets it back to empty when done.
TEST(Folders, ApplicationTitleDefaultsToTheApplicationName) {
    EXPECT_EQ(ApplicationTitle(), QCoreApplication::applicationName());
    SetApplicationTitle(QStringLiteral("Sorell - Vexo"));
    EXPECT_EQ(ApplicationTitle(), QStringLiteral("Sorell - Vexo"));
    SetApplicationTitle(QString());
}

// 1, true, YES and on switch the flag on, so case does not matter; 0, an empty value and other
// numbers leave it off. Settings() returns a shared instance, and the test writes false back into
// it.
TEST(Settings, LogVexoIsSwitchedOnFromTheEnvironmentOnly) {
    const struct {
        const char* Value;
        bool LogVexo;
    } cases[] = {{"1", true},  {"true", true}, {"YES", true}, {"on", true},
                 {"0", false}, {"", false},    {"2", false}};
    for (const auto& c : cases) {
        const EnvironmentScope env("SORELL_LOG_VEXO", c.Value);
        TSettings settings;
        ApplySettingsEnvironment(settings);
        EXPECT_EQ(settings.LogVexo, c.LogVexo) << c.Value;
    }
    EXPECT_FALSE(TSettings().LogVexo);
    Settings().LogVexo = true;
    EXPECT_TRUE(Settings().LogVexo);
    Settings().LogVexo = false;
}

}  // namespace
