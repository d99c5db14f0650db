/*
 * Locates the program folder, the user's data folders and shipped read-only files, and keeps the
 * message-box title. Folder results end in '/', through WithSlash or a literal suffix. The data
 * paths grow from DataHome, which follows XDG_DATA_HOME only when that is absolute. The title
 * lives in one function-local static, so SetApplicationTitle affects every later ApplicationTitle
 * call.
 */
#include "foundation/Folders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString WithSlash(const QString& folder) {
    return folder.endsWith(u'/') ? folder : folder + u'/';
}

// The XDG base directory rules: a relative or empty XDG_DATA_HOME is ignored.
QString DataHome() {
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg)) {
        // cleanPath drops a trailing '/', so "/data/" plus the suffix does not double the slash.
        return QDir::cleanPath(xdg);
    }
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString& TitleStore() {
    // A function-local static is created on first use, so the order in which statics start up does
    // not matter.
    static QString title;
    return title;
}

}  // namespace

QString ProgramFolder() {
    if (QCoreApplication::instance() != nullptr) {
        return WithSlash(QCoreApplication::applicationDirPath());
    }
    // Without a QCoreApplication the path comes from /proc/self/exe; section(u'/', 0, -2) drops
    // the file name, so "/opt/app/bin/run" gives "/opt/app/bin".
    return WithSlash(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2));
}

QString ApplicationTitle() {
    // Setting an empty title brings back the application name.
    if (!TitleStore().isEmpty()) {
        return TitleStore();
    }
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Sorell") : name;
}

void SetApplicationTitle(const QString& Title) {
    TitleStore() = Title;
}

QString DataFolder() {
    return DataHome() + QStringLiteral("/Quarvex/Vexo Server/");
}

bool InitializeFolders() {
    // mkpath also returns true when the folder already exists, so this can run on every start.
    return QDir().mkpath(DataHome() + QStringLiteral("/Quarvex/Tamberly/"));
}

QStringList ProgramDataFolders() {
    QStringList folders{ProgramFolder()};
    const QString installed = WithSlash(QStringLiteral(SORELL_INSTALL_DATADIR));
    const QString besidePrefix =
        WithSlash(QDir::cleanPath(ProgramFolder() + QStringLiteral("../share/sorell")));
    for (const QString& folder : {installed, besidePrefix}) {
        // A folder already listed is skipped, so running from the installed prefix never searches
        // the same folder twice.
        if (!folders.contains(folder)) {
            folders << folder;
        }
    }
    return folders;
}

QString FindProgramDataFile(const QString& Name) {
    // Callers name a shipped file; a path would let the name escape the folders.
    if (Name.isEmpty() || Name.contains(u'/') || Name == u".." || Name == u".") {
        return QString();
    }
    // The first folder holding a regular file of that name wins, so a file beside the executable
    // comes before the installed one.
    for (const QString& folder : ProgramDataFolders()) {
        const QFileInfo file(folder + Name);
        if (file.isFile()) {
            return file.filePath();
        }
    }
    return QString();
}
