// "Import": shows a stored chart, or a study read from its file, on a chart of its own.
#pragma once

#include <memory>

#include <QDialog>

class TStudy;

class TformImport : public QDialog {
    Q_OBJECT

public:
    explicit TformImport(QWidget* Parent = nullptr);
    ~TformImport() override;

    // A native chart file is shown as stored; a study file is read into Study and plotted;
    // any other file plots the previous study. The window is then shown modally.
    void Import(const QString& FileName);
    // The same without showing the window; false with `Error` set when the file could not be read.
    bool Load(const QString& FileName, QString& Error);

    TStudy& Study() { return *FStudy; }
    QWidget* Chart() const { return FChart; }

private:
    std::unique_ptr<TStudy> FStudy;
    QWidget* FChart;
};
