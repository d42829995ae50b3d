#include "net/RESTConnection.h"
#include "exchanges/RequestToolkit.h"

#include "support/FakeHttpServer.h"
#include "support/RecordedWaits.h"

#include <QDateTime>
#include <QLocale>

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {
class RESTConnectionTest : public ::testing::Test {
  protected:
    TFakeHttpServer Fake;
    TRESTConnection C;
    void SetUp() override {
        C.BaseURL = Fake.BaseURL() + QStringLiteral("/");
        C.Resource = QStringLiteral("/api/v3/myTrades");
    }
};
} // namespace

TEST_F(RESTConnectionTest, ParametersGoOnTheWireInOrderAndUnencoded) {
    QString Query;
    AddQueryParam(C, QStringLiteral("symbol"), Query, QStringLiteral("ETHBTC"));
    AddQueryParam(C, QStringLiteral("note"), Query, QStringLiteral("a+b/c=d"));
    C.AddParam(QStringLiteral("symbol"), QStringLiteral("LTCBTC")); // same name: a second parameter
    C.AddParam(QStringLiteral("X-Key"), QStringLiteral("k 1"), TParamKind::HttpHeader);
    EXPECT_EQ(Query, QStringLiteral("symbol=ETHBTC&note=a+b/c=d"));
    Fake.Reply({200, R"({"ok":true})"});
    const std::optional<TJson> Answer = C.Execute();
    ASSERT_TRUE(Answer);
    EXPECT_TRUE((*Answer)["ok"].get<bool>());
    ASSERT_EQ(Fake.RequestCount(), 1u);
    const TRecordedRequest R = Fake.Requests()[0];
    EXPECT_EQ(R.Method, "GET");
    EXPECT_EQ(R.Target, "/api/v3/myTrades?symbol=ETHBTC&note=a+b/c=d&symbol=LTCBTC");
    EXPECT_EQ(R.Header("X-Key"), "k 1");

    // A new request starting with ClearAndAddParam carries nothing of the last one, headers included.
    C.ClearAndAddParam(QStringLiteral("X-Other"), QStringLiteral("v"), TParamKind::HttpHeader);
    C.ExecuteString();
    const TRecordedRequest Second = Fake.Requests()[1];
    EXPECT_EQ(Second.Target, "/api/v3/myTrades");
    EXPECT_EQ(Second.Header("X-Key"), "");
    EXPECT_EQ(Second.Header("X-Other"), "v");
}

TEST_F(RESTConnectionTest, PostSendsFormOrJsonBody) {
    C.Method = THttpMethod::Post;
    C.AddParam(QStringLiteral("nonce"), QStringLiteral("1514768400000"));
    C.AddParam(QStringLiteral("pair"), QStringLiteral("XETHZEUR"));
    C.ExecuteString();
    TRecordedRequest R = Fake.Requests().back();
    EXPECT_EQ(R.Method, "POST");
    EXPECT_EQ(R.Body, "nonce=1514768400000&pair=XETHZEUR");
    EXPECT_EQ(R.Header("Content-Type"), "application/x-www-form-urlencoded");

    C.ClearParams();
    TJson Body = TJson::object();
    Body["key"] = "k";
    Body["nonce"] = "1";
    C.AddBody(Body);
    C.ExecuteString();
    R = Fake.Requests().back();
    EXPECT_EQ(R.Body, R"({"key":"k","nonce":"1"})");
    EXPECT_EQ(R.Header("Content-Type"), "application/json");
}

TEST_F(RESTConnectionTest, StatusRules) {
    struct Case {
        int Status;
        const char* Body;
        bool Throws;
        bool Json;
    };
    const Case Cases[] = {
        {200, R"({"a":1})", false, true}, {400, R"({"msg":"Invalid symbol"})", false, true},
        {404, "Not Found", false, false}, {500, R"({"a":1})", true, false},
        {503, "down", true, false},
    };
    for (const Case& K : Cases) {
        Fake.Reply({K.Status, K.Body, "text/plain"});
        if (K.Throws) {
            EXPECT_THROW(C.Execute(), std::runtime_error) << K.Status;
            continue;
        }
        const std::optional<TJson> Answer = C.Execute();
        EXPECT_EQ(Answer.has_value(), K.Json) << K.Status;
        EXPECT_EQ(C.Content(), QString::fromUtf8(K.Body));
        EXPECT_EQ(C.StatusCode(), K.Status);
    }
    try {
        Fake.Reply({500, "x"});
        C.Execute();
    } catch (const std::runtime_error& E) {
        EXPECT_STREQ(E.what(), "500 Internal Server Error");
    }
}

// Services answer "come back later" (429, 503) with or without Retry-After, in seconds or as a date;
// some refuse for good (418 banned, 451 region). What a request waits, how often it asks, and how it ends.
TEST_F(RESTConnectionTest, BusyAnswersAreWaitedOutAndRefusalsEndAtOnce) {
    struct Case {
        const char* Name;
        std::vector<TFakeReply> Replies; // the last one repeats
        std::vector<int> Waits;
        const char* Error; // empty: the request succeeds
    };
    const auto Busy = [](int Status, const char* RetryAfter = nullptr) {
        TFakeReply R{Status, R"({"code":-1003,"msg":"Too many requests."})"};
        if (RetryAfter)
            R.Headers.push_back({"Retry-After", RetryAfter});
        return R;
    };
    const TFakeReply Good{200, R"([1,2])"};
    // An HTTP date, as servers write it.
    const std::string InThreeSeconds = QLocale::c()
                                           .toString(QDateTime::currentDateTimeUtc().addSecs(3),
                                                     QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'"))
                                           .toStdString();
    const Case Cases[] = {
        {"429 with Retry-After, then an answer", {Busy(429, "1"), Good}, {1000}, ""},
        {"503 without Retry-After twice", {Busy(503), Busy(503), Good}, {1000, 2000}, ""},
        {"429 for ever",
         {Busy(429, "2")},
         {2000, 2000, 2000},
         "HTTP 429: too many requests: the service still asked to wait after 4 tries"},
        {"503 for ever", {Busy(503)}, {1000, 2000, 4000}, "503 Service Unavailable"},
        {"a wait longer than a run",
         {Busy(429, "600")},
         {},
         "HTTP 429: too many requests: the service still "
         "asked to wait after 4 tries"},
        {"banned",
         {Busy(418, "60")},
         {},
         "HTTP 418: the service has banned this address for sending too many "
         "requests"},
        {"refused in this region",
         {{451, R"({"code":0,"msg":"Service unavailable from a restricted location"})"}},
         {},
         "HTTP 451: the service refuses requests from this region"},
    };
    for (const Case& K : Cases) {
        size_t Asked = 0;
        Fake.OnRequest(
            [&](const TRecordedRequest&) { return K.Replies[std::min(Asked++, K.Replies.size() - 1)]; });
        TRecordedWaits Waits;
        std::string Error;
        try {
            EXPECT_EQ(C.Execute(), TJson::parse("[1,2]")) << K.Name;
        } catch (const std::runtime_error& E) {
            Error = E.what();
        }
        EXPECT_EQ(Error, K.Error) << K.Name;
        EXPECT_EQ(Waits.Waits(), K.Waits) << K.Name;
        EXPECT_EQ(Asked, K.Waits.size() + 1) << K.Name;
    }
    // Retry-After as a date: the time until then.
    size_t Asked = 0;
    Fake.OnRequest([&](const TRecordedRequest&) {
        TFakeReply R = Busy(503);
        R.Headers.push_back({"Retry-After", InThreeSeconds});
        return Asked++ == 0 ? R : Good;
    });
    TRecordedWaits Waits;
    C.Execute();
    ASSERT_EQ(Waits.Waits().size(), 1u);
    EXPECT_GT(Waits.Waits()[0], 1000);
    EXPECT_LE(Waits.Waits()[0], 3000);
}

TEST(RESTConnection, RefusedConnectionAndCancellation) {
    TRESTConnection Refused;
    Refused.BaseURL = QStringLiteral("http://127.0.0.1:1");
    EXPECT_THROW(Refused.Execute(), std::runtime_error);

    TFakeHttpServer Hanging;
    Hanging.Reply({200, "{}", "application/json", true});
    auto Cancel = std::make_shared<std::atomic<bool>>(false);
    TRESTConnection C(Cancel);
    C.BaseURL = Hanging.BaseURL();
    std::thread Canceller([Cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        *Cancel = true;
    });
    QElapsedTimer T;
    T.start();
    EXPECT_THROW(C.Execute(), std::runtime_error);
    EXPECT_LT(T.elapsed(), 5000);
    Canceller.join();

    // A long Retry-After is not sat out once the update is cancelled.
    TFakeHttpServer Busy;
    Busy.Reply({429, "{}", "application/json", false, {{"Retry-After", "60"}}});
    *Cancel = false;
    C.BaseURL = Busy.BaseURL();
    SetRequestWait({}); // the one that sleeps
    std::thread Later([Cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        *Cancel = true;
    });
    T.restart();
    try {
        C.Execute();
        ADD_FAILURE() << "a cancelled wait returned an answer";
    } catch (const std::runtime_error& E) {
        EXPECT_STREQ(E.what(), "Request cancelled");
    }
    EXPECT_LT(T.elapsed(), 5000);
    Later.join();
    SetRequestWait([](int, const std::atomic<bool>*) {});
}

// A redirect is followed only on the same host over https: the signed headers and the key never go to
// another host, and a redirect that is not followed is said with where it pointed.
TEST_F(RESTConnectionTest, RedirectsLeaveNeitherTheHostNorHttps) {
    TFakeHttpServer Elsewhere;
    const std::string OtherHost =
        "http://localhost:" + Elsewhere.BaseURL().section(u':', -1).toStdString() + "/steal";
    struct TCase {
        const char* Name;
        std::string Location;
    };
    const TCase Cases[] = {
        {"another host", OtherHost},
        {"the same host without https", Fake.BaseURL().toStdString() + "/api/v3/other"},
    };
    C.FollowRedirects = true;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Fake.Reply({307, "", "text/plain", false, {{"Location", Case.Location}}});
        C.AddParam(QStringLiteral("X-API-KEY"), QStringLiteral("secret-key"), TParamKind::HttpHeader);
        try {
            C.Execute();
            ADD_FAILURE() << "followed";
        } catch (const std::runtime_error& E) {
            EXPECT_EQ(std::string(E.what()),
                      "The service sent the request on to " + Case.Location +
                          "; it is not followed: requests go only to the same host over https");
        }
    }
    EXPECT_TRUE(Elsewhere.Requests().empty());
    // Without following, the answer is the redirect itself, as before.
    C.FollowRedirects = false;
    Fake.Reply({307, "", "text/plain", false, {{"Location", OtherHost}}});
    C.Execute();
    EXPECT_EQ(C.StatusCode(), 307);
    EXPECT_TRUE(Elsewhere.Requests().empty());
}
