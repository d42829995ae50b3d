#include "exchanges/RequestToolkit.h"
#include "exchanges/BinanceConnector.h"
#include "exchanges/GdaxConnector.h"
#include "net/HashPrimitives.h"

#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

TEST(RequestToolkit, SignersAndPresets) {
    TFakeHttpServer Fake;
    const TServiceURLs Saved = ServiceURLs();
    ServiceURLs().Exchanges[exBinance] = Fake.BaseURL();
    ServiceURLs().Exchanges[exGDAX] = Fake.BaseURL();
    TExchangeCredentials Binance;
    Binance.APIKey = QStringLiteral("key");
    Binance.SecretKey = QStringLiteral("secret");
    TRESTConnection C;

    Fake.Reply({200, R"({"serverTime":1499827319559})"});
    EXPECT_EQ(GetBinanceServerTime(C, Binance), QStringLiteral("1499827319559"));
    EXPECT_EQ(Fake.Requests().back().Target, "/api/v1/time");
    EXPECT_EQ(Fake.Requests().back().Header("X-MBX-APIKEY"), "key");

    PrepareBinanceRequest(C, QStringLiteral("api/v3/myTrades"), Binance);
    QString Query;
    AddQueryParam(C, QStringLiteral("symbol"), Query, QStringLiteral("ETHBTC"));
    AddQueryParam(C, QStringLiteral("timestamp"), Query, QStringLiteral("1499827319559"));
    const QString Before = Query;
    SignBinanceQuery(C, Query, Binance);
    EXPECT_EQ(Query, Before);
    C.ExecuteString();
    const QString Signature = HMACSHA256Hex(Query, QStringLiteral("secret")).toLower();
    EXPECT_EQ(QString::fromStdString(Fake.Requests().back().Target),
              QStringLiteral("/api/v3/myTrades?") + Query + QStringLiteral("&signature=") + Signature);

    TExchangeCredentials Gdax;
    Gdax.APIKey = QStringLiteral("gk");
    Gdax.SecretKey = QString::fromLatin1(QByteArray("0123456789").toBase64());
    Gdax.ExtraField1 = QStringLiteral("phrase");
    PrepareGdaxRequest(C, QStringLiteral("1514768400"), Gdax);
    SignGdaxRequest(C, QStringLiteral("1514768400GET/fills"), Gdax);
    C.ExecuteString();
    const TRecordedRequest R = Fake.Requests().back();
    EXPECT_EQ(R.Target, "/fills");
    EXPECT_EQ(R.Header("User-Agent"), "gdax-node-client");
    EXPECT_EQ(R.Header("CB-ACCESS-KEY"), "gk");
    EXPECT_EQ(R.Header("CB-ACCESS-PASSPHRASE"), "phrase");
    EXPECT_EQ(R.Header("CB-ACCESS-TIMESTAMP"), "1514768400");
    EXPECT_EQ(R.Header("CB-ACCESS-SIGN"),
              HMACSHA256Bytes(QStringLiteral("1514768400GET/fills"), "0123456789").toBase64().toStdString());
    EXPECT_EQ(R.Header("CB-ACCESS-SIGN").size(), 44u);

    ServiceURLs() = Saved;

    EXPECT_NEAR(static_cast<double>(UnixNow()), static_cast<double>(QDateTime::currentSecsSinceEpoch()), 2.0);
}
