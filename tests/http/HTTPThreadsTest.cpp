// The page request pool against a small HTTP server on 127.0.0.1: attempts and the retry
// question, three transfers at a time, the address rules, the ways a download fails, and
// the short error texts.
#include "reports/HTTPThreads.h"

#include <QFileInfo>
#include <QCoreApplication>
#include <QEvent>
#include <QTcpServer>

#include <gtest/gtest.h>

#include "foundation/HeadlessUiHooks.h"
#include "tests/support/EventLoop.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TempFolder.h"

using namespace std::chrono_literals;
using testsupport::TLocalHttpServer;
using testsupport::WaitUntil;

namespace {

// What OnFinished saw of each request, copied before the pool destroys it.
struct TFinished {
    QString URL;
    bool Success = false;
    bool ServerFound = false;
    bool PageFound = false;
    int Attempts = 0;
    QString ErrorMessage;
    QString Response;
    int Tag = 0;
};

// The fixture routes every finished request into Finished through OnFinished, so a test counts
// entries to know how many requests ended. Members are destroyed in reverse order: Folder first,
// then Pool before Server, with the hooks uninstalled only after the pool is gone.
class HTTPThreadsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One entry is appended per finished request, whether it succeeded or failed.
        Pool.OnFinished = [this](THTTPPageRequest& r) {
            Finished.push_back({r.URL, r.Success, r.ServerFound, r.PageFound, r.Attempts, r.ErrorMessage,
                                r.Response, r.Tag});
        };
    }
    // Returns false on timeout. Tests wrap it in ASSERT_TRUE, so a pool that never finishes fails
    // the test instead of reading Finished out of range.
    bool WaitFinished(std::size_t count, std::chrono::milliseconds timeout = 20s) {
        return WaitUntil([&] { return Finished.size() >= count; }, timeout);
    }
    // The address of a page of the server, without a scheme.
    QString Page(const QString& path) const { return Server.HostPort() + path; }
    // A loopback port nobody listens on.
    static quint16 ClosedPort() {
        // Port 0 lets the system pick a free loopback port. Closing the probe frees it again, so a
        // connection to that port is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        const quint16 port = probe.serverPort();
        probe.close();
        return port;
    }

    // Destroyed last: the network manager and the pool hand their last objects to deleteLater,
    // which only an event loop carries out, and a test ends without one.
    struct TDeferredDeletes {
        ~TDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    } DeferredDeletes;
    THeadlessUiHooks Hooks;
    TScopedUiHooks Installed{Hooks};
    TLocalHttpServer Server;
    THTTPThreads Pool;
    std::vector<TFinished> Finished;
    testsupport::TTempFolder Folder;
};

TEST_F(HTTPThreadsTest, OneAttemptWithoutQuestionFinishesOnceAndLeavesNoFile) {
    // With one attempt and no question, the pool gives up after the first failed download. The
    // server has no page at this path and answers 404, as the "not found" case below shows.
    Pool.Attempts = 1;
    Pool.AskRetry = false;
    Pool.SetActive(true);
    const QString file = Folder.Path("SIM001.xml");
    Pool.RequestPage(Page("/instrument_settings/SIM001.xml"), file);
    ASSERT_TRUE(WaitFinished(1));
    // A further 200 ms of events gives any late retry or second callback time to appear, so the
    // count checks below prove the request ended exactly once.
    testsupport::ProcessEventsFor(200ms);
    ASSERT_EQ(Finished.size(), 1u);
    EXPECT_FALSE(Finished[0].Success);
    EXPECT_EQ(Finished[0].Attempts, 1);
    EXPECT_EQ(Server.Requests().size(), 1u);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(Folder.Entries().isEmpty()) << "no temporary left behind either";
    EXPECT_TRUE(Hooks.Texts(urYesNo).isEmpty());
}

TEST_F(HTTPThreadsTest, DefaultsTryThreeTimesThenAskAndYesGivesThreeMore) {
    // Yes buys a second round of three attempts and No ends it: 3 + 3 = 6 requests and two
    // identical questions.
    Hooks.YesNoAnswers.Queue = {true, false};
    Pool.SetActive(true);
    const QString url = Page("/missing.xml");
    Pool.RequestPage(url, QString());
    ASSERT_TRUE(WaitFinished(1));
    testsupport::ProcessEventsFor(200ms);
    ASSERT_EQ(Finished.size(), 1u);
    EXPECT_FALSE(Finished[0].Success);
    EXPECT_EQ(Server.Requests().size(), 6u);
    const QString question = "Unable to download page \"" + url + "\" - do you want to retry?";
    EXPECT_EQ(Hooks.Texts(urYesNo), QStringList({question, question}));
}

TEST_F(HTTPThreadsTest, NoToTheQuestionFinishesAfterThreeAttempts) {
    // No answer is queued, so the question is answered No, as the test name expects. That gives
    // one question and the three default attempts.
    Pool.SetActive(true);
    Pool.RequestPage(Page("/missing.xml"), QString());
    ASSERT_TRUE(WaitFinished(1));
    EXPECT_EQ(Server.Requests().size(), 3u);
    EXPECT_EQ(Hooks.Texts(urYesNo).size(), 1);
    EXPECT_EQ(Finished[0].Attempts, 3);
}

TEST_F(HTTPThreadsTest, FourRequestsRunThreeAtATime) {
    // The final true makes the server hold each reply until ReleaseHeld. Transfers therefore stay
    // running, and the limit of three can be seen.
    Server.Serve("/slow", {200, "OK", "slow", {}, true});
    for (int tag = 1; tag <= 4; ++tag)
        Pool.RequestPage(Page("/slow"), QString(), rkGet, tag);
    // Requests queued while the pool is inactive wait; SetActive(true) starts them.
    EXPECT_EQ(Pool.Running(), 0) << "nothing starts while inactive";
    Pool.SetActive(true);
    ASSERT_TRUE(WaitUntil([&] { return Server.Held() == 3; }));
    EXPECT_EQ(Pool.Running(), 3);
    EXPECT_EQ(Pool.Queued(), 1);
    testsupport::ProcessEventsFor(200ms);
    EXPECT_EQ(Server.Requests().size(), 3u) << "the fourth waits";

    // Releasing one held reply frees a slot. The queued fourth request then starts and is held in
    // turn, bringing Held back to 3.
    Server.ReleaseHeld(1);
    ASSERT_TRUE(WaitFinished(1));
    ASSERT_TRUE(WaitUntil([&] { return Server.Requests().size() == 4; }));
    EXPECT_EQ(Pool.Queued(), 0);
    ASSERT_TRUE(WaitUntil([&] { return Server.Held() == 3; }));
    Server.ReleaseHeld();
    ASSERT_TRUE(WaitFinished(4));
    for (const TFinished& f : Finished)
        EXPECT_TRUE(f.Success) << f.Tag;
    // Tag 4 started last, so its callback is expected last.
    EXPECT_EQ(Finished.back().Tag, 4);
}

TEST_F(HTTPThreadsTest, AddressGetsTheSchemeAndTheDataAsQueryAndTheBodyGoesToTheFile) {
    Server.Serve("/instrument_settings/page.xml", {200, "OK", "<Settings/>\n", {}, false});
    auto request = std::make_unique<THTTPPageRequest>();
    request->URL = Page("/instrument_settings/page.xml");
    // The address has no scheme; the pool adds one. Data is sent as the query string, as the path
    // check below shows.
    request->Data = "serial=SIM001&kind=xml";
    request->DestFileName = Folder.Path("page.xml");
    Pool.RequestPage(std::move(request));
    Pool.SetActive(true);
    ASSERT_TRUE(WaitFinished(1));
    ASSERT_TRUE(Finished[0].Success) << Finished[0].Response.toStdString();
    EXPECT_TRUE(Finished[0].ServerFound);
    EXPECT_TRUE(Finished[0].PageFound);
    EXPECT_EQ(Finished[0].Response, "<Settings/>\n");
    // The body is written to DestFileName as well as returned in Response.
    EXPECT_EQ(testsupport::FileBytes(Folder.Path("page.xml")), "<Settings/>\n");
    ASSERT_EQ(Server.Requests().size(), 1u);
    const TLocalHttpServer::TRequest& seen = Server.Requests()[0];
    EXPECT_EQ(seen.Path, "/instrument_settings/page.xml?serial=SIM001&kind=xml");
    EXPECT_TRUE(seen.Head.contains("\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.01; Windows NT 5.0)"));
    EXPECT_TRUE(seen.Head.contains("\r\nAccept-Language: en-us"));
    EXPECT_TRUE(seen.Head.contains("\r\nPragma: no-cache"));
}

TEST_F(HTTPThreadsTest, EachWayOfFailingSetsItsFlagsAndText) {
    // A held reply that is never released produces the read timeout case once TimeOut is set
    // below.
    Server.Serve("/never", {200, "OK", "", {}, true});
    Server.Serve("/moved", {302, "Found", "", {"Location: /target.xml"}, false});
    Server.Serve("/target.xml", {200, "OK", "target", {}, false});
    Server.Serve("/secure", {302, "Found", "", {"Location: https://127.0.0.1:1/x"}, false});
    Server.Serve("/broken", {500, "Internal Server Error", "", {}, false});
    struct Case {
        const char* name;
        QString url;
        bool success;
        bool serverFound;
        bool pageFound;
        QString errorMessage;
        QString response;
    };
    const QString refused = QStringLiteral("127.0.0.1:%1/x.xml").arg(ClosedPort());
    // Connection-level failures leave ServerFound false and PageFound true. HTTP error statuses do
    // the reverse. A redirect is followed unless it leads to https.
    const Case cases[] = {
        {"not found", Page("/x.xml"), false, true, false, "HTTP/1.1 404 Not Found", "no such page"},
        {"server error", Page("/broken"), false, true, false, "HTTP/1.1 500 Internal Server Error",
         "HTTP/1.1 500 Internal Server Error"},
        {"refused", refused, false, false, true, "Connection refused", "Connection refused"},
        {"never answers", Page("/never"), false, false, true, "Read timed out.", "Read timed out."},
        {"redirect followed", Page("/moved"), true, true, true, "", "target"},
        {"https refused", "https://" + Page("/x.xml"), false, false, true, "SSL disabled!", "SSL disabled!"},
        {"redirect to https refused", Page("/secure"), false, true, true, "SSL disabled!", "SSL disabled!"},
    };
    Pool.Attempts = 1;
    Pool.AskRetry = false;
    // A TimeOut of 1 makes the "/never" case end as "Read timed out." without a long wait.
    Pool.TimeOut = 1;
    Pool.SetActive(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing Finished for each case makes WaitFinished(1) wait for this case's own request.
        Finished.clear();
        Pool.RequestPage(c.url, QString());
        ASSERT_TRUE(WaitFinished(1));
        EXPECT_EQ(Finished[0].Success, c.success);
        EXPECT_EQ(Finished[0].ServerFound, c.serverFound);
        EXPECT_EQ(Finished[0].PageFound, c.pageFound);
        EXPECT_EQ(Finished[0].Attempts, 1);
        // For a refused connection, only a case-insensitive substring of the error text is
        // checked, and the response is not compared.
        if (QString(c.name) == "refused")
            EXPECT_TRUE(Finished[0].ErrorMessage.contains(c.errorMessage, Qt::CaseInsensitive))
                << Finished[0].ErrorMessage.toStdString();
        else {
            EXPECT_EQ(Finished[0].ErrorMessage, c.errorMessage);
            EXPECT_EQ(Finished[0].Response, c.response);
        }
    }
}

TEST_F(HTTPThreadsTest, AnHttpsAddressCountsItsAttemptsSoRetriesEnd) {
    // One Yes, then No once the queue is empty: two questions. Each refused https attempt still
    // counts, so the rounds end after 3 + 3 attempts instead of repeating without limit.
    Hooks.YesNoAnswers.Queue = {true};
    Pool.SetActive(true);
    Pool.RequestPage("https://" + Page("/x.xml"), QString());
    ASSERT_TRUE(WaitFinished(1));
    EXPECT_EQ(Hooks.Texts(urYesNo).size(), 2);
    // The https address is refused before any connection, so the plain server sees nothing.
    EXPECT_TRUE(Server.Requests().empty());
}

TEST(HTTPErrorMessage, ShortTextForTheUser) {
    struct Case {
        QString errorText;
        QString previous;
        QString message;
    };
    // Expected mappings: host-not-found errors become "Unknown host", whether a line break or a
    // blank follows the socket code. A refused connection keeps the previous message. A graceful
    // close gives an empty text. An HTTP status keeps only its first line. Other texts pass
    // through unchanged.
    const Case cases[] = {
        {"Socket Error # 11001\r\nHost not found.", "", "Unknown host"},
        {"Socket Error # 11001 Host not found.", "", "Unknown host"},
        {"Socket Error # 10061\r\nConnection refused.", "earlier", "earlier"},
        {"Connection Closed Gracefully.", "earlier", ""},
        {"HTTP/1.1 404 Not Found\r\nmore", "", "HTTP/1.1 404 Not Found"},
        {"Read timed out.", "", "Read timed out."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HTTPErrorMessage(c.errorText, c.previous), c.message) << c.errorText.toStdString();
}

TEST_F(HTTPThreadsTest, AnUnresolvableHostIsAnUnknownHost) {
    Pool.Attempts = 1;
    Pool.AskRetry = false;
    Pool.SetActive(true);
    // The .invalid top-level domain is reserved and never resolves, so name lookup fails without
    // depending on the network.
    Pool.RequestPage("no-such-host.invalid/x.xml", QString());
    ASSERT_TRUE(WaitFinished(1));
    EXPECT_FALSE(Finished[0].ServerFound);
    EXPECT_EQ(Finished[0].ErrorMessage, "Unknown host");
}

}  // namespace
