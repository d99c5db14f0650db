// The two folders the program works in. The program folder holds the executable and the
// read-only files shipped beside it; nothing is ever written there. The data folder below
// the user's XDG data home holds everything the program writes (logs, bug reports,
// temporary charts); a Part that writes below it creates the missing folders itself.
#pragma once

#include <QString>
#include <QStringList>

// The executable's folder, ending in '/'.
QString ProgramFolder();

// The title message boxes carry; the application name until the program sets it.
QString ApplicationTitle();
void SetApplicationTitle(const QString& Title);

// $XDG_DATA_HOME (or ~/.local/share) + "/Quarvex/Vexo Server/", ending in '/'.
QString DataFolder();

// Creates "<data home>/Quarvex/Tamberly/" with its missing parents, as the first start
// always has; false when the folder cannot be made.
bool InitializeFolders();

// Where shipped read-only files are looked up, in order: the program folder, then the
// installed share folder (<prefix>/share/sorell/) and the one beside the executable's
// prefix. Each ends in '/'.
QStringList ProgramDataFolders();
// The full path of the first existing file of that name in those folders, or an empty text.
QString FindProgramDataFile(const QString& Name);
