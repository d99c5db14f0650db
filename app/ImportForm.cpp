/*
 * Builds an import dialog around a chart made through the chart seam, with buttons to edit the
 * chart and to close. Load chooses by file format: a native chart file loads straight into the
 * chart, and a study file is read into the dialog's own study and then plotted. Import runs Load
 * and shows the dialog modally only when Load succeeded; otherwise it shows a warning.
 */
#include "app/ImportForm.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ChartSeam.h"
#include "app/core/FileChoices.h"
#include "data/Studies.h"
#include "foundation/Exceptions.h"
#include "foundation/UiHooks.h"

TformImport::TformImport(QWidget* Parent)
    : QDialog(Parent)
    , FStudy(std::make_unique<TStudy>()) {
    setObjectName(QStringLiteral("formImport"));
    setWindowTitle(QStringLiteral("Import"));
    resize(635, 300);
    setSizeGripEnabled(true);
    // The chart is made through the seam and parented to this dialog, so it is released with it.
    FChart = ChartSeam().CreateChart(this, QStringLiteral("Imported data"));
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* edit = buttons->addButton(QStringLiteral("Edit chart"), QDialogButtonBox::ActionRole);
    edit->setObjectName(QStringLiteral("btnEditChart"));
    QPushButton* close = buttons->addButton(QStringLiteral("Close"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("btnClose"));
    connect(edit, &QPushButton::clicked, this, [this] { ChartSeam().EditChart(FChart); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FChart, 1);
    layout->addWidget(buttons);
}

TformImport::~TformImport() = default;

bool TformImport::Load(const QString& FileName, QString& Error) {
    switch (ImportFormatOf(FileName)) {
    case TImportFormat::NativeChart:
        // A native chart returns here directly, without plotting the study.
        return ChartSeam().LoadNative(FChart, FileName, Error);
    case TImportFormat::Study:
        try {
            // On failure the error text is passed back and nothing is plotted; the chart keeps
            // what it showed.
            FStudy->LoadFromXMLFile(FileName, true);
        } catch (const Exception& e) {
            Error = e.Message();
            return false;
        }
        break;
    // For any other format the study is left as it was and plotted again, so the chart shows the
    // last study read.
    case TImportFormat::Other:
        break;
    }
    // Each plot replaces the chart's series, and the mass axis title follows the study's kind.
    ChartSeam().PlotStudy(FChart, *FStudy, MassAxisTitle(FStudy->Kind()));
    return true;
}

void TformImport::Import(const QString& FileName) {
    QString error;
    if (!Load(FileName, error)) {
        ShowWarning(error);
        return;
    }
    exec();
}
