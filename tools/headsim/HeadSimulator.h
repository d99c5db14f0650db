// The simulated instrument head on the wire: listens on a loopback TCP port (as a TCP/IP
// serial adapter would) and on a pseudo-terminal (as a serial line), cuts DLE frames out of
// what arrives, answers each request from its model, and puts the faults a run or a test
// asked for into the replies. Everything runs on the event loop of the creating thread.
//
// Test hooks, one line each:
//   ListenTcp(port) / TcpPort()        serve on 127.0.0.1 (port 0: any free port) / the port
//   OpenPty(link) / PtyPath()          serve on a new pseudo-terminal / its slave device
//   Model(), State()                   read or set head state (temperature, interlock, protocol ...)
//   FailNextReply(opcode, fault)       the next reply to that opcode (-1 any) gets the fault
//   AddFaultRule(rule), ClearFaults()  standing faults, as the command line gives them
//   SetReplyLatency(ms)                every reply leaves that much later
//   Requests(), RequestCount(opcode)   what arrived, in order; ClearRequests() forgets it
//   BadFrames()                        frames dropped for a bad CRC or a short payload
//   SendRestartNotice()                the head restarts now and says "RESET" on every link;
//                                      what it was still sending is lost
//   DropConnections()                  close every TCP client and hang up the pty
#pragma once

#include <functional>
#include <memory>
#include <random>
#include <vector>

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

#include "tools/headsim/HeadFaults.h"
#include "tools/headsim/HeadModel.h"

class QTcpServer;

namespace headsim {

class PtyPort;
class HeadLink;

enum class LinkKind { Tcp, Pty };

struct HeadRequest {
    LinkKind Link = LinkKind::Tcp;
    bool CrcOk = true;
    int Channel = -1;    // payload byte 0; -1 when the payload is too short
    int Opcode = -1;     // payload byte 2; -1 when the payload is too short
    QByteArray Params;   // bytes after the opcode
    QByteArray Payload;  // the whole unstuffed payload without its CRC
};

class HeadSimulator : public QObject {
    Q_OBJECT

public:
    // The seed makes readings and probabilistic faults repeat from run to run.
    explicit HeadSimulator(quint64 seed = 1, QObject* parent = nullptr);
    ~HeadSimulator() override;

    bool ListenTcp(quint16 port = 0);
    quint16 TcpPort() const;
    bool OpenPty(const QString& linkPath = {});
    QString PtyPath() const;
    QString ErrorString() const { return FError; }

    HeadModel& Model() { return FModel; }
    HeadState& State() { return FModel.State(); }

    void FailNextReply(int opcode, const HeadFault& fault) { FFaults.Once(opcode, fault); }
    void AddFaultRule(const FaultRule& rule) { FFaults.Add(rule); }
    void ClearFaults() { FFaults.Clear(); }
    void SetReplyLatency(int ms) { FLatencyMs = ms; }

    const QList<HeadRequest>& Requests() const { return FRequests; }
    int RequestCount(int opcode) const;
    void ClearRequests() { FRequests.clear(); }
    int BadFrames() const { return FBadFrames; }
    int TcpClients() const;

    void SendRestartNotice();
    void DropConnections();

signals:
    void requestReceived(const headsim::HeadRequest& request);
    void replySent(int opcode, const QByteArray& frame);
    void clientConnected();
    void clientDisconnected();
    void ptyPathChanged(const QString& slavePath);

private:
    void AcceptTcpClients();
    void FrameReceived(HeadLink* link, const QByteArray& body);
    void Transmit(HeadLink* link, int opcode, QByteArray frame, const std::optional<HeadFault>& fault);
    void SendNow(HeadLink* link, int opcode, const QByteArray& frame, int pieceSize);
    // Runs `work` after `delayMs` unless `context` or the simulator is gone or the head has
    // restarted meanwhile: a restart loses what the head had scheduled.
    void InThisRun(int delayMs, QObject* context, std::function<void()> work);
    void Restart();
    void HangUpPty();
    void RemoveLink(HeadLink* link);

    HeadModel FModel;
    FaultPlan FFaults;
    std::mt19937_64 FRandom;
    int FLatencyMs = 0;
    int FBadFrames = 0;
    // Restarts so far: output scheduled before the latest one is never sent.
    int FRestarts = 0;
    QString FError;
    QString FPtyLinkPath;
    QList<HeadRequest> FRequests;
    std::unique_ptr<QTcpServer> FServer;
    std::vector<std::unique_ptr<HeadLink>> FLinks;
    HeadLink* FPtyLink = nullptr;  // one of FLinks
};

}  // namespace headsim
