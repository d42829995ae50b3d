#include "exchanges/ExchangeErrors.h"

#include "runtime/BackgroundWork.h"
#include "runtime/Logger.h"
#include "support/TestData.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(ExchangeErrors, AreCollectedLoggedAndJsonErrorsPicked) {
    TBackgroundWork Work;
    QStringList Shown;
    TLogger Logger(Work, [&](const QString&, const QString&, const QString& Body) { Shown << Body; });
    QTemporaryDir Dir;
    const QString Logs = Dir.filePath(QStringLiteral("Logs"));
    Logger.SetLogEnabled(true, Logs);
    TExchangeErrors Errors(Logger, Work);
    Errors.Add(QStringLiteral("Kraken: timeout"));
    Errors.Add(QStringLiteral("GDAX: 401"));
    EXPECT_EQ(Errors.Count(), 2);
    EXPECT_EQ(Errors.Texts(), QStringLiteral("Kraken: timeout\r\nGDAX: 401"));
    Logger.CloseLog();
    const QStringList Files = QDir(Logs).entryList(QDir::Files);
    ASSERT_EQ(Files.size(), 1);
    EXPECT_EQ(ReadAll(QDir(Logs).filePath(Files.first())),
              QByteArray("ERROR: Kraken: timeout\r\nERROR: GDAX: 401\r\n"));
    EXPECT_TRUE(Shown.empty()); // collected errors are notified once, at the end of the update

    struct Case {
        const char* Json;
        const char* Recorded;
    };
    const Case Cases[] = {
        {R"({"error":"bad key","msg":"other"})", "Binance:bad key"},
        {R"({"error":"","msg":"other"})", nullptr},
        {R"({"msg":"Invalid nonce"})", "Binance:Invalid nonce"},
        {R"({"error":["EAPI:Invalid key","EGeneral:Busy"]})", "Binance:EAPI:Invalid key, EGeneral:Busy"},
        {R"({"error":[]})", nullptr},
        {R"({"code":5})", nullptr},
        {R"(["error"])", nullptr},
    };
    for (const Case& C : Cases) {
        Errors.Reset();
        EXPECT_EQ(Errors.ReportJsonError(QStringLiteral("Binance"), TJson::parse(C.Json)),
                  C.Recorded != nullptr);
        EXPECT_EQ(Errors.Texts(), C.Recorded ? QString::fromUtf8(C.Recorded) : QString()) << C.Json;
    }
}
