// The upload of a problem report: the request document the maker's problem-report endpoint
// takes, where that endpoint is (a setting, empty until someone sets it), and the POST itself.
#pragma once

#include <memory>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "foundation/xmlDocument.h"

// What goes into the request; empty texts produce no element.
struct TReportRequestFields {
    QString Content;
    QByteArray ScreenshotPng;  // empty for none
    QString Executable;
    QString Version;
    QString Computer;
    QString UserName;
    QString Comment;
};

// "Request" with "Type" "br" and "Config" holding content, screenshot (Base64 of the PNG, one
// line), executable, version, computer, username and comment, in that order.
std::unique_ptr<TxmlDocument> BuildReportRequest(const TReportRequestFields& Fields);

// The registry value (key Software\Quarvex\Sorell) that holds the endpoint's address: a host,
// host:port, or a whole http:// or https:// address. Empty by default, and then nothing is sent.
inline const QString ProblemReportAddressValue = QStringLiteral("ProblemReportAddress");
QString ProblemReportAddress();
void SetProblemReportAddress(const QString& Address);
// The address + "/bugreport"; plain HTTP unless the address names its scheme. Invalid for an
// empty address.
QUrl ProblemReportUrl(const QString& Address);

struct TUploadResult {
    bool Delivered = false;
    // The response's status line ("HTTP/1.1 500 Internal Server Error"); empty when no
    // response arrived.
    QString StatusText;
};

// POSTs the body and waits for the end of the exchange while the event loop runs.
TUploadResult PostProblemReport(const QUrl& Url, const QByteArray& Body);
