// SPDX-License-Identifier: GPL-3.0-or-later
// Links checked as today's browsers reach them, against loopback servers: TLS
// with a certificate authority made here, virtual hosts, ports and redirects.
#include "support/SessionTest.h"

#include <QTimer>
#include <cstdlib>

namespace {

std::string PathOf(const std::string& request) {
    const std::size_t start = request.find(' ') + 1;
    return request.substr(start, request.find(' ', start) - start);
}

std::string Reply(const std::string& status, const std::string& headers = "") {
    return "HTTP/1.1 " + status + "\r\n" + headers + "Content-Length: 0\r\n\r\n";
}

std::function<std::string(const std::string&)> OkOnlyAt(const std::string& path) {
    return [path](const std::string& request) {
        return Reply(PathOf(request) == path ? "200 OK" : "404 Not Found");
    };
}

std::string Redirect(const std::string& location) {
    return Reply("301 Moved Permanently", "Location: " + location + "\r\n");
}

class CurrentWebTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_TRUE(m_settings.SetInt("Settings", "Timeout", 2));
        const STestCert ca = MakeCert(m_dir.Path(), "ca"), other = MakeCert(m_dir.Path(), "other");
        m_leaf = MakeCert(m_dir.Path(), "leaf", &ca, "DNS:site.test,IP:127.0.0.1");
        m_untrusted = MakeCert(m_dir.Path(), "untrusted", &other, "DNS:site.test");
        ::setenv("SSL_CERT_FILE", ca.certFile.c_str(), 1);
        ::setenv("SSL_CERT_DIR", m_dir.Path().c_str(), 1); // no system authority counts
    }
    void TearDown() override {
        ::unsetenv("SSL_CERT_FILE");
        ::unsetenv("SSL_CERT_DIR");
    }

    // Answers each request as `respond` says, over TLS with `pCert` when given.
    Server::SScript Routed(std::function<std::string(const std::string&)> respond,
                           const STestCert* pCert = nullptr) {
        return {.bConcurrent = true,
                .respond = std::move(respond),
                .tlsCert = pCert != nullptr ? pCert->certFile : "",
                .tlsKey = pCert != nullptr ? pCert->keyFile : ""};
    }

    // The rows of a test of "site.html", each as "URL | reason".
    Texts Run(CSessionBase& session, CRecordingHost& host) {
        session.StartTest(m_dir / "site.html", false, false, false);
        EXPECT_TRUE(RunToEnd(session));
        return RowsOf(host);
    }

    STestCert m_leaf, m_untrusted;
};

TEST_F(CurrentWebTest, SecureLinksAreVerifiedAndRequestsNameTheirHost) {
    Server secure("127.0.0.1", 0, Routed(OkOnlyAt("/"), &m_leaf));
    Server untrusted("127.0.0.1", 0, Routed(OkOnlyAt("/"), &m_untrusted));
    // A virtual host: without its name it answers 400, as many sites now do.
    Server virtualHost("127.0.0.1", 0, Routed([](const std::string& request) {
                           return Reply(request.find("\r\nHost: site.test:") != std::string::npos
                                            ? "200 OK"
                                            : "400 Bad Request");
                       }));
    // Takes the connection and never answers the client's hello.
    Server stalled("127.0.0.1", 0, Server::Greeting(""));
    const std::string s = std::to_string(secure.Port()), v = std::to_string(virtualHost.Port());
    const std::string u = std::to_string(untrusted.Port()), t = std::to_string(stalled.Port());
    WriteFile(
        m_dir / "site.html",
        Links({"https://site.test:" + s + "/", "https://127.0.0.1:" + s + "/",
               "https://wrong.test:" + s + "/", "https://site.test:" + u + "/",
               "https://user:secret@site.test:" + s + "/gone#part", "http://site.test:" + v + "/",
               "http://u:p@site.test:" + v + "/x y", "https://site.test:" + t}));

    m_pSession = Make(EKind::Paced, m_host, virtualHost.Port());
    EXPECT_EQ(Run(*m_pSession, m_host),
              (Texts{"http://site.test:" + v + "/ | HTTP Code 400 Bad Request",
                     "http://u:p@site.test:" + v + "/x y | Can't Find Named Host"}));

    // The setting is read as each test starts. The stalled handshake waits out
    // its time-out while the event loop keeps turning.
    ASSERT_TRUE(m_settings.SetInt("Settings", "CurrentWeb", 1));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(50);
    EXPECT_EQ(Run(*m_pSession, m_host),
              (Texts{"https://wrong.test:" + s + "/ | Secure Connection Failed",
                     "https://site.test:" + u + "/ | Secure Connection Failed",
                     "https://user:secret@site.test:" + s + "/gone#part | HTTP Code 404 Not Found",
                     "https://site.test:" + t + " | Host Took Too Long to Respond"}));
    EXPECT_GE(ticks, 20);
    const std::string agent =
        "\r\nUser-Agent: Linkvet/2.2\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(secure.Requests().back(), "GET /gone HTTP/1.1\r\nHost: site.test:" + s + agent);
    EXPECT_EQ(virtualHost.Requests().back(), "GET /x%20y HTTP/1.1\r\nHost: site.test:" + v + agent);
    EXPECT_TRUE(m_host.m_messages.empty());
}

TEST_F(CurrentWebTest, RedirectsAreFollowedUpToFiveHopsAndNamedInTheReason) {
    Server secure("127.0.0.1", 0, Routed(OkOnlyAt("/ok"), &m_leaf));
    const std::string s = std::to_string(secure.Port());
    // A head, then a body without end: never downloaded.
    Server endless("127.0.0.1", 0, {true, {{0, "HTTP/1.1 404 Not Found\r\n\r\n"}}, true, false});
    Server plain("127.0.0.1", 0, Routed([s](const std::string& request) {
                     const std::string path = PathOf(request);
                     if (path == "/secure-ok")
                         return Redirect("https://site.test:" + s + "/ok");
                     if (path == "/secure-missing")
                         return Reply("302 Found", "location: https://site.test:" + s + "/no\r\n");
                     if (path == "/loop")
                         return Reply("307 Temporary", "Location: /loop#again\r\n");
                     if (path.starts_with("/chain/") && path != "/chain/6")
                         return Redirect(std::to_string(path.back() - '0' + 1));
                     if (path == "/nowhere")
                         return Redirect("http://127.0.0.1:1/");
                     if (path == "/bare")
                         return Reply("302 Found");
                     return Reply("200 OK");
                 }));
    const std::string p = "http://site.test:" + std::to_string(plain.Port());
    WriteFile(m_dir / "site.html",
              Links({p + "/secure-ok", p + "/secure-missing", p + "/loop", p + "/chain/0",
                     p + "/chain/1", p + "/nowhere", p + "/bare",
                     "http://site.test:" + std::to_string(endless.Port()) + "/body"}));
    const Texts expected = {p + "/secure-missing | HTTP Code 404 Not Found (redirected)",
                            p + "/loop | Too Many Redirects",
                            p + "/chain/0 | Too Many Redirects",
                            p + "/nowhere | Can't Connect to Host (redirected)",
                            p + "/bare | HTTP Code 302 Moved Temporarily",
                            "http://site.test:" + std::to_string(endless.Port()) +
                                "/body | HTTP Code 404 Not Found"};

    // Each run asks each hop once (2 + 1 + 6 + 6 + 1 + 1), and the concurrent one
    // lists what the paced one lists.
    CRecordingHost concurrentHost;
    for (auto [kind, pHost] :
         {std::pair{EKind::Paced, &m_host}, {EKind::Concurrent, &concurrentHost}}) {
        std::unique_ptr<CSessionBase> pSession = Make(kind, *pHost, 0, 16);
        pSession->ForceCurrentWeb();
        EXPECT_EQ(Run(*pSession, *pHost), expected);
        EXPECT_EQ(plain.Requests().size(), kind == EKind::Paced ? 17u : 34u);
    }
    EXPECT_EQ(concurrentHost.LogWithoutDates(), m_host.LogWithoutDates());
}

TEST_F(CurrentWebTest, ABusyHostIsAskedOnceMoreAfterItsRetryAfterWithJobs) {
    std::atomic<int> asked{0};
    Server busy("127.0.0.1", 0, Routed([&asked](const std::string& request) {
                    if (PathOf(request) == "/long")
                        return Reply("429 Too Many Requests", "Retry-After: 31\r\n");
                    return ++asked == 1 ? Reply("429 Too Many Requests", "Retry-After: 1\r\n")
                                        : Reply("200 OK");
                }));
    const std::string p = "http://site.test:" + std::to_string(busy.Port());
    WriteFile(m_dir / "site.html", Links({p + "/soon", p + "/long"}));
    m_pSession = Make(EKind::Concurrent, m_host, 0, 4);
    m_pSession->ForceCurrentWeb();
    EXPECT_EQ(Run(*m_pSession, m_host), Texts{p + "/long | --------------> UNKNOWN REASON !!!!!"});
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(busy.Requests().size(), 3u);
}

} // namespace
