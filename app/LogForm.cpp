/*
 * Shows client and engine traffic side by side in two monospaced lists, appending each line with
 * its STX and ETX control characters made visible.
 */
#include "app/LogForm.h"

#include <QHBoxLayout>
#include <QListWidget>

namespace {

QListWidget* MakeList(QWidget* parent, const QString& name) {
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setUniformItemSizes(true);  // long logs stay quick to lay out
    list->setFont(QFont(QStringLiteral("monospace")));
    return list;
}

// STX and ETX shown as "<" and ">", so the frames can be read.
QString Shown(const QString& line) {
    QString shown = line;
    shown.replace(QChar(0x02), u'<');
    shown.replace(QChar(0x03), u'>');
    return shown;
}

void Append(QListWidget* list, const QString& line) {
    // Follows the tail only when nothing is selected or the last row is, so a user looking at an
    // earlier line is not moved away; hidden lists are not scrolled.
    const bool atEnd = list->currentRow() < 0 || list->currentRow() == list->count() - 1;
    list->addItem(Shown(line));
    if (atEnd && list->isVisible())
        list->scrollToBottom();
}

}  // namespace

TformLog::TformLog(QWidget* Parent)
    : QWidget(Parent, Qt::Window) {
    setObjectName(QStringLiteral("formLog"));
    setWindowTitle(QStringLiteral("Log"));
    resize(635, 300);
    FClient = MakeList(this, QStringLiteral("lbClient"));
    FEngine = MakeList(this, QStringLiteral("lbEngine"));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(FClient);
    layout->addWidget(FEngine);
}

void TformLog::AddClientLine(const QString& Line) {
    Append(FClient, Line);
}

void TformLog::AddEngineLine(const QString& Line) {
    Append(FEngine, Line);
}
