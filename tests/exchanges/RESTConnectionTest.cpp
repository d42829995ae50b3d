/*
 * Tests TRESTConnection against a local fake HTTP server that records each request it receives.
 * The tests check how parameters become query strings, headers or request bodies, and that
 * starting a new request drops the old parameters. They also check how status codes decide between
 * returning parsed JSON, returning nothing and throwing. The last test covers a refused connection
 * and a request stopped through a shared cancel flag.
 */
#include "exchanges/RESTConnection.h"
#include "exchanges/RequestToolkit.h"

#include "support/FakeHttpServer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <thread>

namespace {
class RESTConnectionTest : public ::testing::Test {
  protected:
    TFakeHttpServer Fake;
    TRESTConnection C;
    void SetUp() override {
        // BaseURL ends in a slash and Resource starts with one, yet the recorded target has a
        // single slash, so the join must not double it.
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
    // Only the two AddQueryParam calls reach Query, and "+", "/" and "=" stay literal rather than
    // percent-encoded.
    EXPECT_EQ(Query, QStringLiteral("symbol=ETHBTC&note=a+b/c=d"));
    Fake.Reply({200, R"({"ok":true})"});
    const std::optional<TJson> Answer = C.Execute();
    ASSERT_TRUE(Answer);
    EXPECT_TRUE((*Answer)["ok"].get<bool>());
    ASSERT_EQ(Fake.RequestCount(), 1u);
    const TRecordedRequest R = Fake.Requests()[0];
    EXPECT_EQ(R.Method, "GET");
    // The repeated "symbol" is appended after the earlier parameters instead of replacing the
    // first one.
    EXPECT_EQ(R.Target, "/api/v3/myTrades?symbol=ETHBTC&note=a+b/c=d&symbol=LTCBTC");
    EXPECT_EQ(R.Header("X-Key"), "k 1");

    // A new request starting with ClearAndAddParam carries nothing of the last one, headers included.
    C.ClearAndAddParam(QStringLiteral("X-Other"), QStringLiteral("v"), TParamKind::HttpHeader);
    C.ExecuteString();
    const TRecordedRequest Second = Fake.Requests()[1];
    EXPECT_EQ(Second.Target, "/api/v3/myTrades");
    // Header() gives an empty string for a header the request did not carry.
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
    // With POST, plain parameters go into a form body in the order they were added, and nothing
    // goes into the target.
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
    // A 400 with a JSON body still returns JSON, while a 404 with plain text returns nothing. Both
    // keep Content and StatusCode, and any 5xx throws whatever the body.
    const Case Cases[] = {
        {200, R"({"a":1})", false, true}, {400, R"({"msg":"Invalid symbol"})", false, true},
        {404, "Not Found", false, false}, {500, R"({"a":1})", true, false},
        {503, "down", true, false},
    };
    for (const Case& K : Cases) {
        // Every reply claims text/plain, so the JSON result depends on the body, not the header.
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
    // The message check runs only if Execute throws.
    try {
        Fake.Reply({500, "x"});
        C.Execute();
    } catch (const std::runtime_error& E) {
        EXPECT_STREQ(E.what(), "500 Internal Server Error");
    }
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
    // The connection shares the cancel flag set here after 100 ms. The hanging reply must then end
    // in an exception well under 5 s.
    std::thread Canceller([Cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        *Cancel = true;
    });
    QElapsedTimer T;
    T.start();
    EXPECT_THROW(C.Execute(), std::runtime_error);
    EXPECT_LT(T.elapsed(), 5000);
    Canceller.join();
}
