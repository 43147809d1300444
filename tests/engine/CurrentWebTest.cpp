// Links checked as today's browsers reach them, against loopback servers: TLS
// with a certificate authority made here, virtual hosts, ports and redirects.
#include "engine/CConcurrentSession.h"
#include "engine/CTestSession.h"
#include "settings/CSettingsStore.h"
#include "support/CLoopbackServer.h"
#include "support/CRecordingHost.h"
#include "support/TestUtil.h"

#include <QSignalSpy>
#include <QTimer>
#include <arpa/inet.h>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// site.test and wrong.test are this machine.
bool Resolve(const std::string& host, in_addr* address) {
    return (host == "site.test" || host == "wrong.test") && ::inet_aton("127.0.0.1", address) != 0;
}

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

std::string Links(const std::vector<std::string>& urls) {
    std::string page;
    for (const std::string& url : urls)
        page += "<a href=\"" + url + "\">" + url + "</a>\n";
    return page;
}

class CurrentWebTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_settings.OpenBaseKey(nullptr));
        ASSERT_TRUE(m_settings.SetInt("Settings", "Timeout", 2));
        const STestCert ca = MakeCa(m_dir.Path(), "ca");
        m_leaf = MakeLeaf(m_dir.Path(), ca, "leaf", {"DNS:site.test", "IP:127.0.0.1"});
        m_untrusted =
            MakeLeaf(m_dir.Path(), MakeCa(m_dir.Path(), "other"), "untrusted", {"DNS:site.test"});
        ::setenv("SSL_CERT_FILE", ca.certFile.c_str(), 1);
        ::setenv("SSL_CERT_DIR", m_dir.Path().c_str(), 1); // no system authority counts
    }
    void TearDown() override {
        ::unsetenv("SSL_CERT_FILE");
        ::unsetenv("SSL_CERT_DIR");
    }

    CLoopbackServer::SScript Routed(std::function<std::string(const std::string&)> respond,
                                    const STestCert* pCert = nullptr) {
        CLoopbackServer::SScript script;
        script.respond = std::move(respond);
        script.bConcurrent = true;
        if (pCert != nullptr) {
            script.tlsCert = pCert->certFile;
            script.tlsKey = pCert->keyFile;
        }
        return script;
    }

    std::vector<std::string> Run(CSessionBase& session, CRecordingHost& host) {
        QSignalSpy finished(&session, &CSessionBase::TestFinished);
        session.StartTest(m_dir / "site.html", false, false, false);
        EXPECT_TRUE(finished.wait(60000));
        std::vector<std::string> rows;
        for (const SResultRow& row : host.m_rows)
            rows.push_back(row.url + " | " + row.reason);
        return rows;
    }

    CTempDir m_dir;
    CSettingsStore m_settings;
    STestCert m_leaf;
    STestCert m_untrusted;
};

TEST_F(CurrentWebTest, SecureLinksAreVerifiedAndRequestsNameTheirHost) {
    CLoopbackServer secure("127.0.0.1", 0, Routed(OkOnlyAt("/"), &m_leaf));
    CLoopbackServer untrusted(
        "127.0.0.1", 0, Routed([](const std::string&) { return Reply("200 OK"); }, &m_untrusted));
    // A virtual host: without its name it answers 400, as many sites now do.
    CLoopbackServer virtualHost("127.0.0.1", 0, Routed([](const std::string& request) {
                                    return Reply(request.find("\r\nHost: site.test:") !=
                                                         std::string::npos
                                                     ? "200 OK"
                                                     : "400 Bad Request");
                                }));
    // Takes the connection and never answers the client's hello.
    CLoopbackServer stalled("127.0.0.1", 0, CLoopbackServer::Greeting(""));
    const std::string s = std::to_string(secure.Port()), v = std::to_string(virtualHost.Port());
    const std::string u = std::to_string(untrusted.Port()), t = std::to_string(stalled.Port());
    WriteFile(
        m_dir / "site.html",
        Links({"https://site.test:" + s + "/", "https://127.0.0.1:" + s + "/",
               "https://wrong.test:" + s + "/", "https://site.test:" + u + "/",
               "https://user:secret@site.test:" + s + "/gone#part", "http://site.test:" + v + "/",
               "http://u:p@site.test:" + v + "/x y", "https://site.test:" + t}));

    CRecordingHost host;
    CTestSession session(host, m_settings, nullptr, Resolve);
    session.SetPorts(virtualHost.Port(), 21);
    const std::vector<std::string> classic = Run(session, host);
    EXPECT_EQ(classic, (std::vector<std::string>{
                           "http://site.test:" + v + "/ | HTTP Code 400 Bad Request",
                           "http://u:p@site.test:" + v + "/x y | Can't Find Named Host"}));
    EXPECT_EQ(virtualHost.Requests().at(0), "GET / HTTP/1.0\r\n\r\n");

    // The setting is read as each test starts. The stalled handshake waits out
    // its time-out while the event loop keeps turning.
    ASSERT_TRUE(m_settings.SetInt("Settings", "CurrentWeb", 1));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(50);
    EXPECT_EQ(Run(session, host),
              (std::vector<std::string>{
                  "https://wrong.test:" + s + "/ | Secure Connection Failed",
                  "https://site.test:" + u + "/ | Secure Connection Failed",
                  "https://user:secret@site.test:" + s + "/gone#part | HTTP Code 404 Not Found",
                  "https://site.test:" + t + " | Host Took Too Long to Respond"}));
    EXPECT_GE(ticks, 20);
    const std::string agent =
        "\r\nUser-Agent: Linkvet/2.2\r\nAccept: */*\r\nConnection: close\r\n\r\n";
    EXPECT_EQ(secure.Requests().back(), "GET /gone HTTP/1.1\r\nHost: site.test:" + s + agent);
    EXPECT_EQ(virtualHost.Requests().back(), "GET /x%20y HTTP/1.1\r\nHost: site.test:" + v + agent);
    EXPECT_TRUE(host.m_messages.empty());
}

TEST_F(CurrentWebTest, RedirectsAreFollowedUpToFiveHopsAndNamedInTheReason) {
    CLoopbackServer secure("127.0.0.1", 0, Routed(OkOnlyAt("/ok"), &m_leaf));
    const std::string s = std::to_string(secure.Port());
    // A head, then a body without end: never downloaded.
    CLoopbackServer::SScript body =
        Routed([](const std::string&) { return std::string("HTTP/1.1 404 Not Found\r\n\r\n"); });
    body.bEndless = true;
    CLoopbackServer endless("127.0.0.1", 0, body);
    CLoopbackServer plain("127.0.0.1", 0, Routed([s](const std::string& request) {
                              const std::string path = PathOf(request);
                              if (path == "/secure-ok")
                                  return Redirect("https://site.test:" + s + "/ok");
                              if (path == "/secure-missing")
                                  return Reply("302 Found",
                                               "location: https://site.test:" + s + "/no\r\n");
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
    const std::vector<std::string> expected = {
        p + "/secure-missing | HTTP Code 404 Not Found (redirected)",
        p + "/loop | Too Many Redirects",
        p + "/chain/0 | Too Many Redirects",
        p + "/nowhere | Can't Connect to Host (redirected)",
        p + "/bare | HTTP Code 302 Moved Temporarily",
        "http://site.test:" + std::to_string(endless.Port()) + "/body | HTTP Code 404 Not Found"};

    CRecordingHost pacedHost;
    CTestSession paced(pacedHost, m_settings, nullptr, Resolve);
    paced.ForceCurrentWeb();
    EXPECT_EQ(Run(paced, pacedHost), expected);
    EXPECT_EQ(plain.Requests().size(), 2u + 1u + 6u + 6u + 1u + 1u);

    CRecordingHost concurrentHost;
    CConcurrentSession concurrent(concurrentHost, m_settings, 16, 16, nullptr, Resolve);
    concurrent.ForceCurrentWeb();
    EXPECT_EQ(Run(concurrent, concurrentHost), expected);
    EXPECT_EQ(concurrentHost.LogWithoutDates(), pacedHost.LogWithoutDates());
}

TEST_F(CurrentWebTest, ABusyHostIsAskedOnceMoreAfterItsRetryAfterWithJobs) {
    std::atomic<int> asked{0};
    CLoopbackServer busy("127.0.0.1", 0, Routed([&asked](const std::string& request) {
                             if (PathOf(request) == "/long")
                                 return Reply("429 Too Many Requests", "Retry-After: 31\r\n");
                             return ++asked == 1
                                        ? Reply("429 Too Many Requests", "Retry-After: 1\r\n")
                                        : Reply("200 OK");
                         }));
    const std::string p = "http://site.test:" + std::to_string(busy.Port());
    WriteFile(m_dir / "site.html", Links({p + "/soon", p + "/long"}));
    CRecordingHost host;
    CConcurrentSession session(host, m_settings, 4, 4, nullptr, Resolve);
    session.ForceCurrentWeb();
    EXPECT_EQ(Run(session, host),
              std::vector<std::string>{p + "/long | --------------> UNKNOWN REASON !!!!!"});
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(busy.Requests().size(), 3u);
}

} // namespace
