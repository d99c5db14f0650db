// The file choices of the main window and the import window without widgets: the dialogs'
// filters, what Save writes for an extension, what the import does with one, and the mass
// axis title of an imported study.
#pragma once

#include <QString>

#include "foundation/kzTypes.h"

class TStudy;

inline constexpr char ImportDialogFilter[] =
    "Chart|*.tee|Tamberly Data|*.kzcs|All Supported Formats|*.tee;*.kzcs";
// The import dialog starts on "All Supported Formats".
inline constexpr int ImportDialogFilterIndex = 2;
inline constexpr char SaveDialogFilter[] =
    "Chart as PNG Image|*.png|Chart as BMP Image|*.bmp|Entire Chart in Native Format|*.tee|"
    "Data as Comma Separated Values|*.csv|Data in Tamberly Format|*.kzcs";
inline constexpr char SettingsDialogFilter[] = "XML Files|*.xml";

// What Save writes, by the lower-cased extension of the chosen name.
enum class TSaveFormat { None, Png, Bmp, NativeChart, Csv, Study };
TSaveFormat SaveFormatOf(const QString& FileName);

// Writes the study for the two data formats: CSV in the user's number format, or the compressed
// study file. False for the chart formats and None, which write nothing here.
bool SaveStudyAs(TStudy& Study, const QString& FileName, TSaveFormat Format);

// What the import window does with a file, by its lower-cased extension: a native chart file is
// shown as it is, a study file is read and plotted, anything else plots the previous study.
enum class TImportFormat { NativeChart, Study, Other };
TImportFormat ImportFormatOf(const QString& FileName);

// "Time" for the trend kinds, "Mass" otherwise.
QString MassAxisTitle(TStudyKind Kind);
