// "Log": the traffic between client and engine. The left list takes the client's command and
// response lines, the right one the engine's log. Lines are only appended.
#pragma once

#include <QWidget>

class QListWidget;

class TformLog : public QWidget {
    Q_OBJECT

public:
    explicit TformLog(QWidget* Parent = nullptr);

    // In both lists STX and ETX are shown as "<" and ">".
    void AddClientLine(const QString& Line);
    void AddEngineLine(const QString& Line);

    QListWidget* ClientList() const { return FClient; }
    QListWidget* EngineList() const { return FEngine; }

private:
    QListWidget* FClient;
    QListWidget* FEngine;
};
