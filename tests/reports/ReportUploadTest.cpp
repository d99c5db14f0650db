// The report's upload: the request document, where it goes, and what a failed delivery shows.
#include <QTcpServer>

#include "foundation/HeadlessUiHooks.h"
#include "reports/ReportRequest.h"
#include "tests/reports/ReportWindowFixture.h"

namespace {

using testsupport::ReportWindowFixture;

// Every field is filled so that each element is present. The four screenshot bytes are expected
// Base64-encoded: 4 bytes give 8 characters ending in "==".
TEST(ReportRequestTest, ElementsComeInTheirOrderAndEmptyOnesAreLeftOut) {
    TReportRequestFields fields;
    fields.Content = QStringLiteral("the report");
    fields.ScreenshotPng = QByteArray("\x89PNG", 4);
    fields.Executable = QStringLiteral("/usr/bin/sorell");
    fields.Version = QStringLiteral("0.1.0.0");
    fields.Computer = QStringLiteral("bench-pc");
    fields.UserName = QStringLiteral("operator");
    fields.Comment = QStringLiteral("after the leak scan");
    const QString full = BuildReportRequest(fields)->AsString();
    const QStringList order{"<Request>",
                            "<Type>br</Type>",
                            "<Config>",
                            "<content>the report</content>",
                            "<screenshot>iVBORw==</screenshot>",
                            "<executable>/usr/bin/sorell</executable>",
                            "<version>0.1.0.0</version>",
                            "<computer>bench-pc</computer>",
                            "<username>operator</username>",
                            "<comment>after the leak scan</comment>"};
    // Each search starts at the previous hit, so the elements must appear in the listed order. A
    // missing element gives -1, which fails EXPECT_GE. std::max then keeps position from falling
    // back, so the remaining elements are still checked.
    qsizetype position = 0;
    for (const QString& element : order) {
        const qsizetype found = full.indexOf(element, position);
        EXPECT_GE(found, position) << element.toStdString();
        position = std::max(position, found);
    }

    // Clearing three fields must drop their elements completely, not leave them empty, while the
    // filled ones such as computer remain.
    fields.ScreenshotPng.clear();
    fields.Version.clear();
    fields.Comment.clear();
    const QString sparse = BuildReportRequest(fields)->AsString();
    for (const char* absent : {"<screenshot>", "<version>", "<comment>"})
        EXPECT_FALSE(sparse.contains(QString::fromLatin1(absent))) << absent;
    EXPECT_TRUE(sparse.contains(QStringLiteral("<computer>bench-pc</computer>")));
}

TEST(ReportRequestTest, TheAddressBecomesTheBugReportUrl) {
    struct Case {
        QString address;
        QString url;
    };
    for (const Case& c :
         {Case{QString(), QString()}, Case{QStringLiteral("  "), QString()},
          Case{QStringLiteral("reports.example.com"), QStringLiteral("http://reports.example.com/bugreport")},
          Case{QStringLiteral("127.0.0.1:8080/"), QStringLiteral("http://127.0.0.1:8080/bugreport")},
          Case{QStringLiteral("https://reports.example.com"),
               QStringLiteral("https://reports.example.com/bugreport")}}) {
        SCOPED_TRACE(c.address.toStdString());
        const QUrl url = ProblemReportUrl(c.address);
        // The URL's validity must match whether the case expects one at all.
        EXPECT_EQ(url.isValid(), !c.url.isEmpty());
        if (!c.url.isEmpty()) {
            EXPECT_EQ(url.toString(), c.url);
        }
    }
}

class ReportDeliveryTest : public ReportWindowFixture {};

TEST_F(ReportDeliveryTest, AFailedDeliveryShowsTheStatusLineAndTheWindowCloses) {
    // A port nobody listens on: no response, no status line.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString closedAddress = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
    closed.close();

    struct Case {
        const char* name;
        QByteArray status;
        QString address;
        QString warning;
    };
    // With a 500 reply, the warning ends with the status line. When no server answers, there is no
    // status line, so the warning stops after the blank line.
    for (const Case& c :
         {Case{"error status", "500 Internal Server Error", Server.Address(),
               QStringLiteral("Bug report delivery failed\r\n\r\nHTTP/1.1 500 Internal Server Error")},
          Case{"no server", "200 OK", closedAddress, QStringLiteral("Bug report delivery failed\r\n\r\n")}}) {
        SCOPED_TRACE(c.name);
        Hooks.ClearRequests();
        Server.Status = c.status;
        SetProblemReportAddress(c.address);
        // SetUp resets this to false, so each case sets it to true again.
        TformException::RememberedReportPermission = true;
        TProblemReport report = SampleReport(false);
        // The action does nothing, and Show returns only once the window has closed by itself.
        Show(report, [](TformException&) {});
        // Exactly one warning text is expected per case.
        EXPECT_EQ(Hooks.Texts(urWarning), QStringList{c.warning});
    }
}

}  // namespace
