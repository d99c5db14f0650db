// The pool of page requests that downloads instrument settings documents: a first-in-first-out
// queue of GET requests, at most MaxThreads transfers at once, automatic attempts and, after
// the last one, an optional retry question, with a completion event per request on the main
// thread. Transfers are asynchronous on the main thread's event loop (QNetworkAccessManager),
// so no worker threads exist; the name of the unit stays the system's.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

enum THTTPRequestKind { rkGet, rkPost, rkHead };

// One queued or running request, with the defaults its constructor gives.
class THTTPPageRequest {
public:
    QString URL;  // as queued; a scheme may be missing
    // When non-empty, the body of a successful GET goes to this file, and nowhere on failure.
    QString DestFileName;
    QString UploadFileName;  // not used
    QString UserAgent = QStringLiteral("Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)");
    QString Accept =
        QStringLiteral("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/vnd.ms-excel, "
                       "application/msword, */*");
    QString AcceptLanguage = QStringLiteral("en-us");
    QString AcceptEncoding;
    // A short error text for the user (see HTTPErrorMessage).
    QString ErrorMessage;
    QString Headers;  // not used
    QString ContentType = QStringLiteral("application/html-form-urlencoded");
    // Appended to the address after "?" for a GET.
    QString Data;
    // The body, or the error text after a failure without a body.
    QString Response;
    int Tag = 0;
    int Attempts = 0;
    // 0 asks for HTTP/1.0, anything else HTTP/1.1; the transfer speaks HTTP/1.1 either way.
    int Protocol = 0;
    bool Success = false;
    bool ServerFound = false;  // false when no HTTP status came back
    bool PageFound = false;    // false when the status code was above 400
    THTTPRequestKind Kind = rkGet;
    int Timeout = 10;  // seconds without any activity before the transfer fails
    // The status of the last attempt; -1 when none arrived.
    int StatusCode = -1;
};

// The short error text of a failure: for "Socket Error # <n>..." the number 11001 (a host name
// that cannot be resolved) gives "Unknown host" and other numbers give `Previous`; otherwise the
// first line of the text; "Connection Closed Gracefully." gives an empty text.
QString HTTPErrorMessage(const QString& ErrorText, const QString& Previous = QString());

class THTTPThreads : public QObject {
    Q_OBJECT

public:
    explicit THTTPThreads(QObject* Parent = nullptr);
    ~THTTPThreads() override;

    int MaxThreads = 3;
    int Attempts = 3;
    bool AskRetry = true;
    int TimeOut = 10;  // seconds, given to each request queued by address
    // Milliseconds; above 0 the main thread sleeps half of it before and after each completion
    // event.
    int Delay = 0;
    // Both are called on the main thread. OnFinished once per request that will not be retried,
    // successful or not, before the request is destroyed.
    std::function<void(THTTPPageRequest& Request)> OnStarted;
    std::function<void(THTTPPageRequest& Request)> OnFinished;

    // Queues a GET (or another kind, which fails) with the request defaults and TimeOut.
    void RequestPage(const QString& URL, const QString& DestFileName, THTTPRequestKind Kind = rkGet,
                     int Tag = 0);
    void RequestPage(std::unique_ptr<THTTPPageRequest> Request);

    bool Active() const { return FActive; }
    // Requests start only while active; activating starts what is queued.
    void SetActive(bool Value);
    // Starts queued requests while fewer than MaxThreads run.
    void Spawn();

    int Running() const { return int(FRunning.size()); }
    int Queued() const { return int(FRequests.size()); }

private:
    struct TTransfer;

    void Start(std::unique_ptr<THTTPPageRequest> Request);
    void Completed(TTransfer* Transfer);
    void RequestFinished(std::unique_ptr<THTTPPageRequest> Request);
    void Pause() const;

    bool FActive = false;
    std::deque<std::unique_ptr<THTTPPageRequest>> FRequests;
    std::vector<std::unique_ptr<TTransfer>> FRunning;
    // One manager for every transfer, so they share one cookie store.
    std::unique_ptr<QNetworkAccessManager> FManager;
};

// The program's one pool, created on first use and freed with the application object.
THTTPThreads& HTTPThreads();
