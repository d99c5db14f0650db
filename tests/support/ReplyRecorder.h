// A connector, as a window holds one, that keeps what came back for each of its own commands in
// the order the completions arrived, so end-to-end tests can check every reply was delivered once.
#pragma once

#include <string>

#include <QList>
#include <QString>
#include <QStringList>

#include "client/VEXOConnector.h"
#include "client/vexoClient.h"

class TReplyRecorder : public TVEXOConnector {
public:
    struct TReply {
        QString Contents;
        QString Response;
        bool OK = false;
        bool Finished = false;
        int Index = 0;
        double Mass = 0;
    };
    QList<TReply> Replies;

    void OwnCommandSucceeded(TVEXOCommand* Command) override { Record(Command, true); }
    void OwnCommandFailed(TVEXOCommand* Command) override {
        Record(Command, false);
        TVEXOConnector::OwnCommandFailed(Command);
    }

    QList<TReply> Failures() const {
        QList<TReply> failed;
        for (const TReply& reply : Replies) {
            if (!reply.OK) {
                failed.append(reply);
            }
        }
        return failed;
    }

    // One line a reply: the start of the command and what came back, for failure messages.
    static std::string Describe(const QList<TReply>& replies) {
        QStringList lines;
        for (const TReply& reply : replies) {
            lines << reply.Contents.left(40) + QStringLiteral(" -> ") + reply.Response;
        }
        return lines.join('\n').toStdString();
    }

private:
    void Record(TVEXOCommand* Command, bool ok) {
        Replies.append(
            {Command->Contents, Command->Response(), ok, Command->Finished, Command->Index, Command->Mass});
    }
};
