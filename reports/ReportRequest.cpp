/*
 * Builds and sends problem reports. BuildReportRequest lays the report's fields out as a Request
 * document, and ProblemReportAddress reads the endpoint's address from the current user's
 * registry. ProblemReportUrl turns that address into the /bugreport URL, and PostProblemReport
 * sends the body there and waits for the answer in a local event loop.
 */
#include "reports/ReportRequest.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include "foundation/Registry.h"
#include "foundation/StringUtils.h"

namespace {

const QString RegistryKey = QStringLiteral("Software\\Quarvex\\Sorell");

// A server that accepts the connection and never answers must not hold the report window
// open for ever.
constexpr int UploadTimeoutMs = 60000;

}  // namespace

std::unique_ptr<TxmlDocument> BuildReportRequest(const TReportRequestFields& Fields) {
    auto document = std::make_unique<TxmlDocument>();
    document->Root()->Name = QStringLiteral("Request");
    // NodeByPath is called with true, so a missing element such as Config is created on the first
    // set under it.
    const auto set = [&](const QString& path, const QString& value) {
        document->NodeByPath(path, true)->SetValue(value);
    };
    set(QStringLiteral("Type"), QStringLiteral("br"));
    set(QStringLiteral("Config/content"), Fields.Content);
    if (!Fields.ScreenshotPng.isEmpty())
        set(QStringLiteral("Config/screenshot"), Base64Encode(Fields.ScreenshotPng));
    set(QStringLiteral("Config/executable"), Fields.Executable);
    set(QStringLiteral("Config/version"), Fields.Version);
    set(QStringLiteral("Config/computer"), Fields.Computer);
    set(QStringLiteral("Config/username"), Fields.UserName);
    set(QStringLiteral("Config/comment"), Fields.Comment);
    return document;
}

QString ProblemReportAddress() {
    // The value is trimmed, so an address of only spaces reads as empty, and ProblemReportUrl then
    // gives an invalid URL for it.
    return RegistryReadString(rrCurrentUser, RegistryKey, ProblemReportAddressValue).trimmed();
}

void SetProblemReportAddress(const QString& Address) {
    RegistryWriteString(rrCurrentUser, RegistryKey, ProblemReportAddressValue, Address);
}

QUrl ProblemReportUrl(const QString& Address) {
    QString address = Address.trimmed();
    if (address.isEmpty())
        return {};
    if (!address.startsWith(QStringLiteral("http://"), Qt::CaseInsensitive) &&
        !address.startsWith(QStringLiteral("https://"), Qt::CaseInsensitive))
        address.prepend(QStringLiteral("http://"));
    while (address.endsWith(u'/'))
        address.chop(1);
    return QUrl(address + QStringLiteral("/bugreport"), QUrl::StrictMode);
}

TUploadResult PostProblemReport(const QUrl& Url, const QByteArray& Body) {
    QNetworkAccessManager manager;
    QNetworkRequest request(Url);
    request.setTransferTimeout(UploadTimeoutMs);
    // The header Qt would add by itself, set here so that it does not warn about it.
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/x-www-form-urlencoded"));
    std::unique_ptr<QNetworkReply> reply(manager.post(request, Body));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The reply may already have finished before the connection was made, and waiting then would
    // block, since finished does not come again.
    if (!reply->isFinished())
        loop.exec();

    TUploadResult result;
    // An HTTP error status such as 500 also sets an error, so Delivered is false while StatusText
    // still carries the status line.
    result.Delivered = reply->error() == QNetworkReply::NoError;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid()) {
        const bool http2 = reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
        result.StatusText = QStringLiteral("%1 %2 %3")
                                .arg(http2 ? QStringLiteral("HTTP/2") : QStringLiteral("HTTP/1.1"))
                                .arg(status.toInt())
                                .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString())
                                .trimmed();
    }
    return result;
}
