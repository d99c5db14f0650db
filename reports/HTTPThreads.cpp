/*
 * Runs a queue of plain-HTTP GET requests on the main thread's event loop. RequestPage queues a
 * request, and Spawn moves queued requests into FRunning while fewer than MaxThreads run. Start
 * then builds the transfer and wires its reply and idle timer to Completed. Completed turns the
 * reply into the request's result fields and hands the request to RequestFinished. That either
 * queues it again for another attempt or reports it through OnFinished, and then frees the slot
 * for the next queued request.
 */
#include "reports/HTTPThreads.h"

#include <algorithm>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include "foundation/Exceptions.h"
#include "foundation/FileUtils.h"
#include "foundation/UiHooks.h"

namespace {

const QString SocketErrorPrefix = QStringLiteral("Socket Error # ");
// The resolver's code for a host name that cannot be resolved, as the error texts carry it.
constexpr int UnknownHostCode = 11001;

// The error text of a transfer that ended without a body worth keeping. Unresolvable hosts
// keep the socket-error form that HTTPErrorMessage turns into "Unknown host"; a status above
// 400 reads as the status line.
QString TransferErrorText(QNetworkReply& Reply, int Status) {
    // A host that cannot be resolved has no HTTP status, so it is checked first and gets the
    // socket-error form.
    if (Reply.error() == QNetworkReply::HostNotFoundError)
        return SocketErrorPrefix + QString::number(UnknownHostCode) + QStringLiteral("\r\nHost not found.");
    if (Status > 0) {
        const QString reason = Reply.attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        return QStringLiteral("HTTP/1.1 %1 %2").arg(Status).arg(reason);
    }
    return Reply.errorString();
}

}  // namespace

// Example: "Socket Error # 11001\r\nHost not found." gives the ten characters "11001\r\nHos",
// which are cut at the line break to "11001" and give "Unknown host". Any other socket number
// leaves `Previous`, so the message of an earlier attempt survives.
QString HTTPErrorMessage(const QString& ErrorText, const QString& Previous) {
    QString message = Previous;
    if (ErrorText.startsWith(SocketErrorPrefix)) {
        QString number = ErrorText.mid(SocketErrorPrefix.size(), 10);
        const qsizetype cut = number.indexOf(QRegularExpression(QStringLiteral("[ \r\n]")));
        if (cut >= 0)
            number.truncate(cut);
        if (number.toInt() == UnknownHostCode)
            message = QStringLiteral("Unknown host");
    } else {
        // Only the first line counts; "HTTP/1.1 404 Not Found" with nothing after it is returned
        // whole.
        const qsizetype end = ErrorText.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
        message = end >= 0 ? ErrorText.left(end) : ErrorText;
    }
    if (message == QLatin1String("Connection Closed Gracefully."))
        message.clear();
    return message;
}

// One running request: what a worker thread of the pool holds.
struct THTTPThreads::TTransfer {
    std::unique_ptr<THTTPPageRequest> Request;
    QNetworkReply* Reply = nullptr;  // owned; deleted when the transfer ends
    std::unique_ptr<QTimer> Idle;    // the read time-out: restarted on every sign of activity
    bool Error = false;
    QString ErrorText;
    QByteArray Body;

    // Disconnecting before abort keeps the finished signal that abort may raise from reaching
    // Completed with this transfer's pointer.
    ~TTransfer() {
        if (Reply != nullptr) {
            QObject::disconnect(Reply, nullptr, nullptr, nullptr);
            Reply->abort();
            Reply->deleteLater();
        }
    }
};

THTTPThreads::THTTPThreads(QObject* Parent)
    : QObject(Parent)
    , FManager(std::make_unique<QNetworkAccessManager>()) {}

THTTPThreads::~THTTPThreads() {
    // Running transfers are dropped without their completion: the pool is gone.
    FRunning.clear();
    FRequests.clear();
}

void THTTPThreads::RequestPage(const QString& URL, const QString& DestFileName, THTTPRequestKind Kind,
                               int Tag) {
    auto request = std::make_unique<THTTPPageRequest>();
    request->URL = URL;
    request->DestFileName = DestFileName;
    request->Tag = Tag;
    request->Kind = Kind;
    // Each request takes the pool's TimeOut at queue time, so changing TimeOut later does not
    // affect requests that are already queued.
    request->Timeout = TimeOut;
    RequestPage(std::move(request));
}

void THTTPThreads::RequestPage(std::unique_ptr<THTTPPageRequest> Request) {
    // Requests go to the back, so a retried request waits behind everything that was queued before
    // it.
    FRequests.push_back(std::move(Request));
    if (FActive)
        Spawn();
}

void THTTPThreads::SetActive(bool Value) {
    FActive = Value;
    if (Value)
        Spawn();
}

void THTTPThreads::Spawn() {
    // Example: with MaxThreads 3, 2 transfers running and 5 queued, one request starts and 4 stay
    // queued.
    while (int(FRunning.size()) < MaxThreads && !FRequests.empty()) {
        std::unique_ptr<THTTPPageRequest> request = std::move(FRequests.front());
        FRequests.pop_front();
        Start(std::move(request));
    }
}

void THTTPThreads::Start(std::unique_ptr<THTTPPageRequest> Request) {
    auto owned = std::make_unique<TTransfer>();
    TTransfer* transfer = owned.get();
    transfer->Request = std::move(Request);
    // The transfer is in FRunning before any early failure, because Completed finds it there by
    // its pointer and drops it otherwise.
    FRunning.push_back(std::move(owned));
    THTTPPageRequest& request = *transfer->Request;
    if (OnStarted)
        OnStarted(request);

    // Counted before anything can fail, so that every failure ends a bounded series of attempts.
    ++request.Attempts;
    // The found flags and status are reset for every attempt, so the result of one attempt never
    // carries into the next.
    request.ServerFound = true;
    request.PageFound = true;
    request.StatusCode = -1;
    request.Response.clear();

    QString address = request.URL;
    if (!address.contains(QLatin1String(":/")))
        address.prepend(QStringLiteral("http://"));
    const auto failAtOnce = [this, transfer](const QString& text) {
        transfer->Error = true;
        transfer->ErrorText = text;
        // Completion always comes from the event loop, never inside RequestPage or Spawn.
        QMetaObject::invokeMethod(
            this, [this, transfer] { Completed(transfer); }, Qt::QueuedConnection);
    };
    if (address.toLower().startsWith(QLatin1String("https"))) {
        failAtOnce(QStringLiteral("SSL disabled!"));
        return;
    }
    if (request.Kind != rkGet) {
        failAtOnce(QStringLiteral("Only GET requests are supported"));
        return;
    }
    if (!request.Data.isEmpty())
        address += u'?' + request.Data;
    const QUrl url(address);
    if (!url.isValid() || url.scheme().toLower() != QLatin1String("http")) {
        failAtOnce(QStringLiteral("Invalid address: ") + address);
        return;
    }

    QNetworkRequest http(url);
    http.setRawHeader("Proxy-Connection", "Keep-Alive");
    http.setRawHeader("Pragma", "no-cache");
    const auto header = [&http](const char* name, const QString& value) {
        if (!value.isEmpty())
            http.setRawHeader(name, value.toLatin1());
    };
    header("Accept", request.Accept);
    header("User-Agent", request.UserAgent);
    header("Accept-Language", request.AcceptLanguage);
    header("Accept-Encoding", request.AcceptEncoding);
    header("Content-Type", request.ContentType);
    http.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Each redirect is checked: one to https would leave the pool's plain-HTTP rule behind.
    http.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    transfer->Idle = std::make_unique<QTimer>();
    transfer->Idle->setSingleShot(true);
    // Timeouts below 1 are raised to one second, so a Timeout of 0 waits 1000 ms of silence.
    transfer->Idle->setInterval(std::max(1, request.Timeout) * 1000);
    QNetworkReply* reply = FManager->get(http);
    transfer->Reply = reply;
    const auto activity = [transfer] { transfer->Idle->start(); };
    // Setting Error before the abort makes Completed keep "Read timed out." instead of the
    // cancellation error that the abort produces.
    connect(transfer->Idle.get(), &QTimer::timeout, this, [transfer] {
        transfer->Error = true;
        transfer->ErrorText = QStringLiteral("Read timed out.");
        transfer->Reply->abort();
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, activity);
    connect(reply, &QNetworkReply::downloadProgress, this, activity);
    connect(reply, &QNetworkReply::redirected, this, [transfer](const QUrl& target) {
        transfer->Idle->start();
        if (target.scheme().toLower() != QLatin1String("http")) {
            transfer->Error = true;
            transfer->ErrorText = QStringLiteral("SSL disabled!");
            transfer->Reply->abort();
            return;
        }
        // Under the user-verified policy, the redirect is followed only after this signal.
        emit transfer->Reply->redirectAllowed();
    });
    // The finished signal, whether from success, failure or an abort, is the single path into
    // Completed for a started reply.
    connect(reply, &QNetworkReply::finished, this, [this, transfer] { Completed(transfer); });
    transfer->Idle->start();
}

void THTTPThreads::Completed(TTransfer* Transfer) {
    const auto it =
        std::find_if(FRunning.begin(), FRunning.end(),
                     [Transfer](const std::unique_ptr<TTransfer>& t) { return t.get() == Transfer; });
    // A transfer that is no longer running, for example one dropped by the destructor, has nothing
    // left to complete.
    if (it == FRunning.end())
        return;
    // Taking the transfer out first frees its slot before RequestFinished calls Spawn.
    std::unique_ptr<TTransfer> transfer = std::move(*it);
    FRunning.erase(it);
    THTTPPageRequest& request = *transfer->Request;
    if (transfer->Idle) {
        // The completion may run inside the timer's own time-out signal.
        transfer->Idle->stop();
        transfer->Idle.release()->deleteLater();
    }

    if (QNetworkReply* reply = transfer->Reply) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Without a status attribute, as with an unresolved host, the status is -1, and
        // ServerFound becomes false further down.
        request.StatusCode = status.isValid() ? status.toInt() : -1;
        if (reply->isOpen())
            transfer->Body = reply->readAll();
        // An error that is already set, such as a timeout or a refused redirect, keeps its own
        // text.
        if (!transfer->Error && reply->error() != QNetworkReply::NoError) {
            transfer->Error = true;
            transfer->ErrorText = TransferErrorText(*reply, request.StatusCode);
        }
        // A status above 400 without a transport error (Qt reports most of them) is still a
        // failure; 401 to 499 and 5xx all land here.
        if (!transfer->Error && request.StatusCode > 400) {
            transfer->Error = true;
            transfer->ErrorText = TransferErrorText(*reply, request.StatusCode);
        }
    }
    // Only a successful transfer writes the destination file; a failed one leaves any existing
    // file untouched.
    if (!transfer->Error && !request.DestFileName.isEmpty()) {
        try {
            // Written complete or not at all: a half-written settings file is never left.
            StrToFile(transfer->Body, request.DestFileName);
        } catch (const Exception& e) {
            transfer->Error = true;
            transfer->ErrorText = e.Message();
        }
    }
    QString response = QString::fromUtf8(transfer->Body);
    if (transfer->Error) {
        // Example: a 404 gives PageFound false and ServerFound true. A host that was not found
        // (-1) gives PageFound true and ServerFound false.
        request.PageFound = request.StatusCode <= 400;
        request.ServerFound = request.StatusCode > 0;
        // The previous ErrorMessage is passed along, so a socket error other than 11001 keeps the
        // last message.
        request.ErrorMessage = HTTPErrorMessage(transfer->ErrorText, request.ErrorMessage);
        if (response.isEmpty())
            response = transfer->ErrorText;
    }
    request.Response = response;
    request.Success = !transfer->Error;
    std::unique_ptr<THTTPPageRequest> owned = std::move(transfer->Request);
    // The reply is released by the transfer's destructor once the request has been moved out.
    transfer.reset();
    RequestFinished(std::move(owned));
}

void THTTPThreads::Pause() const {
    // Example: a Delay of 300 blocks the main thread for 150 ms here, and again after OnFinished.
    if (Delay > 0)
        QThread::msleep(static_cast<unsigned long>(Delay / 2));
}

void THTTPThreads::RequestFinished(std::unique_ptr<THTTPPageRequest> Request) {
    Pause();
    if (!Request->Success) {
        // Example: with Attempts 3, failures on the first and second attempt are queued again
        // silently. The third failure asks the user, or, when AskRetry is false, ends the request
        // as failed.
        bool retry = Request->Attempts < Attempts;
        if (!retry && AskRetry)
            retry = AskYesNo(QStringLiteral("Unable to download page \"") + Request->URL +
                             QStringLiteral("\" - do you want to retry?"));
        if (retry) {
            // A confirmed retry gets a full new series of attempts.
            if (Request->Attempts >= Attempts)
                Request->Attempts = 0;
            RequestPage(std::move(Request));
            Spawn();
            return;
        }
    }
    // Only the final outcome reaches OnFinished; intermediate failed attempts never do.
    if (OnFinished)
        OnFinished(*Request);
    Request.reset();
    Pause();
    // The slot that this request held is filled from the queue.
    Spawn();
}

THTTPThreads& HTTPThreads() {
    static QPointer<THTTPThreads> pool;
    // The QPointer turns null when the application object deletes the pool, so a later call
    // creates a new one.
    if (pool.isNull())
        pool = new THTTPThreads(QCoreApplication::instance());
    return *pool;
}
