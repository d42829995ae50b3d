// The ledger's holdings on each exchange compared with what the exchanges said, and the balances kept
// beside the ledger.
#include "core/ExchangeBalances.h"

#include "support/FakeLedgerListener.h"
#include "support/SampleLedgers.h"

#include <QDate>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// What the ledger holds on Kraken since 1 March 2021: 1 BTC deposited, 2 ETH bought for EUR.
class ExchangeBalancesTest : public ::testing::Test {
  protected:
    TFakeListener Host;
    TLedger Ledger{Host};
    void SetUp() override {
        Add('D', 1, "BTC", "EUR", 1, 0, "Kraken");
        Add('D', 1, "EUR", "", 5000, 0, "kraken"); // the same exchange, written otherwise
        Add('B', 2, "ETH", "EUR", 2, 1500, "Kraken");
        Add('D', 3, "BTC", "EUR", 3, 0, "Binance");
    }
    void Add(char Kind, int Day, const char* Left, const char* Right, TExtended Qty, TExtended Price,
             const char* Exchange) {
        auto E = MakeEntry(Kind, EncodeDateTime(QDate(2021, 3, Day), QTime(12, 0)), Left, Right, Qty, Price);
        E->Exchange = QString::fromLatin1(Exchange);
        Ledger.AddTrade(std::move(E), false);
    }
    static TExchangeBalances Kraken(std::map<QString, TExtended> Coins) {
        return {QStringLiteral("Kraken"), 1700000000000, std::move(Coins), {}};
    }
};

// One row per case: what Kraken said, and the row of the coin in question as the check gives it.
TEST_F(ExchangeBalancesTest, EachCoinEitherSideHoldsIsComparedWithinTheTolerance) {
    struct TCase {
        const char* Name;
        std::map<QString, TExtended> Said;
        const char* Symbol;
        bool Agree;
        TExtended Difference;
        const char* Summary;
    };
    const std::map<QString, TExtended> Agreeing{
        {QStringLiteral("BTC"), 1}, {QStringLiteral("ETH"), 2}, {QStringLiteral("EUR"), 2000}};
    auto With = [&](const char* Symbol, TExtended Qty) {
        auto M = Agreeing;
        if (Qty == 0)
            M.erase(QString::fromLatin1(Symbol));
        else
            M[QString::fromLatin1(Symbol)] = Qty;
        return M;
    };
    const TCase Cases[] = {
        {"agrees", Agreeing, "BTC", true, 0, "Kraken: 3 coins agree, 0 differ"},
        {"a deposit is missing", With("BTC", 1.05L), "BTC", false, -0.05L,
         "Kraken: 2 coins agree, 1 differs"},
        {"the exchange does not list a coin the ledger holds", With("ETH", 0), "ETH", false, 2,
         "Kraken: 2 coins agree, 1 differs"},
        {"the exchange holds a coin the ledger never saw", With("DOT", 5), "DOT", false, -5,
         "Kraken: 3 coins agree, 1 differs"},
        {"within 1e-8", With("BTC", 1.000000009L), "BTC", true, -0.000000009L,
         "Kraken: 3 coins agree, 0 differ"},
        {"beyond 1e-8 and 0.0001 %", With("ETH", 2.000003L), "ETH", false, -0.000003L,
         "Kraken: 2 coins agree, 1 differs"},
        // 0.001 EUR of 2000 is 0.00005 %: a rounding of the exchange's, not a gap.
        {"within 0.0001 % of a large holding", With("EUR", 2000.001L), "EUR", true, -0.001L,
         "Kraken: 3 coins agree, 0 differ"},
        {"beyond 0.0001 %", With("EUR", 2000.01L), "EUR", false, -0.01L, "Kraken: 2 coins agree, 1 differs"},
    };
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TBalanceCheck Check = CheckBalances(Ledger, {Kraken(C.Said)});
        ASSERT_EQ(Check.Exchanges.size(), 1u);
        EXPECT_EQ(Check.Exchanges[0].Text().toStdString(), C.Summary);
        const TBalanceRow* Row = nullptr;
        for (const TBalanceRow& R : Check.Rows)
            if (R.Symbol == QLatin1String(C.Symbol))
                Row = &R;
        ASSERT_NE(Row, nullptr);
        EXPECT_EQ(Row->Agree, C.Agree);
        EXPECT_NEAR(static_cast<double>(Row->Difference()), static_cast<double>(C.Difference), 1e-12);
        EXPECT_EQ(Check.AnyDiffers(), !C.Agree);
        EXPECT_EQ(Check.DifferingOn(QString::fromLatin1(C.Symbol)).isEmpty(), C.Agree);
        // Binance was not asked: its coins are no rows.
        for (const TBalanceRow& R : Check.Rows)
            EXPECT_EQ(R.Exchange, QStringLiteral("Kraken"));
    }
}

TEST_F(ExchangeBalancesTest, ADifferenceSaysWhatIsUsuallyMissingAndSinceWhen) {
    const TBalanceCheck Less = CheckBalances(Ledger, {Kraken({{QStringLiteral("BTC"), 1.05L}})});
    const TDateTime First = Less.Exchanges[0].FirstEntry;
    EXPECT_EQ(DateOf(First), QDate(2021, 3, 1));
    std::map<QString, QString> Texts;
    for (const TBalanceRow& R : Less.Rows)
        Texts[R.Symbol] = BalanceDifferenceText(R, First);
    EXPECT_EQ(Texts[QStringLiteral("BTC")],
              QStringLiteral(
                  "The ledger holds 0.05 BTC less than Kraken says: a deposit, reward or trade is missing "
                  "before 2021-03-01 (the first Kraken entry) or since the last update."));
    EXPECT_EQ(
        Texts[QStringLiteral("ETH")],
        QStringLiteral("The ledger holds 2 ETH more than Kraken says: a withdrawal, fee or trade is missing "
                       "before 2021-03-01 (the first Kraken entry) or since the last update."));
    // An exchange the ledger holds nothing of.
    const TBalanceCheck None = CheckBalances(
        Ledger, {{QStringLiteral("Bitstamp"), 1700000000000, {{QStringLiteral("BTC"), 1}}, {}}});
    ASSERT_EQ(None.Rows.size(), 1u);
    EXPECT_EQ(BalanceDifferenceText(None.Rows[0], None.Exchanges[0].FirstEntry),
              QStringLiteral("The ledger holds 1 BTC less than Bitstamp says: a deposit, reward or trade is "
                             "missing (the ledger holds no Bitstamp entry)."));
}

TEST_F(ExchangeBalancesTest, UnknownBalancesAndMissingHistoryAreNamed) {
    Add('S', 4, "BTC", "EUR", 4, 30000, "Binance"); // one more than ever came to Binance
    const TBalanceCheck Check = CheckBalances(
        Ledger, {{QStringLiteral("Binance"), 1700000000000, {}, QStringLiteral("Invalid API-key")}});
    EXPECT_TRUE(Check.Rows.empty());
    EXPECT_TRUE(Check.AnyUnknown());
    EXPECT_FALSE(Check.AnyDiffers());
    EXPECT_EQ(Check.Exchanges[0].Text(), QStringLiteral("Binance: balances unknown: Invalid API-key"));
    EXPECT_EQ(
        Check.MissingHistory,
        QStringList{QStringLiteral("Binance: BTC \u22121: more sold or withdrawn than bought or deposited; "
                                   "earlier history is missing")});
}

// Kept beside the ledger for that ledger, figures read back as they were written; a file of another
// ledger or unreadable counts as none and is never overwritten.
TEST(BalanceBookTest, KeepsEachExchangesLastAnswerExactly) {
    QTemporaryDir Dir;
    const QString File = Dir.filePath(BalanceFileName);
    {
        TBalanceBook Book(File);
        EXPECT_EQ(Book.Load(QStringLiteral("L1")), QString());
        EXPECT_EQ(
            Book.Set({QStringLiteral("Kraken"), 1700000000123, {{QStringLiteral("BTC"), 0.1L + 0.2L}}, {}}),
            QString());
        EXPECT_EQ(Book.Set({QStringLiteral("Binance"), 1700000000456, {}, QStringLiteral("refused")}),
                  QString());
        EXPECT_EQ(Book.Set({QStringLiteral("Kraken"), 1700000000789, {{QStringLiteral("ETH"), 2}}, {}}),
                  QString());
    }
    TBalanceBook Again(File);
    EXPECT_EQ(Again.Load(QStringLiteral("L1")), QString());
    ASSERT_EQ(Again.All().size(), 2u);
    const TExchangeBalances& K = Again.All().at(QStringLiteral("Kraken"));
    EXPECT_EQ(K.AtMs, 1700000000789);
    EXPECT_EQ(K.Coins, (std::map<QString, TExtended>{{QStringLiteral("ETH"), 2}}));
    EXPECT_EQ(Again.All().at(QStringLiteral("Binance")).Problem, QStringLiteral("refused"));

    TBalanceBook Exact(File);
    Exact.Load(QStringLiteral("L1"));
    Exact.Set({QStringLiteral("Kraken"), 1, {{QStringLiteral("BTC"), 0.1L + 0.2L}}, {}});
    TBalanceBook Read(File);
    Read.Load(QStringLiteral("L1"));
    EXPECT_EQ(Read.All().at(QStringLiteral("Kraken")).Coins.at(QStringLiteral("BTC")), 0.1L + 0.2L);

    TBalanceBook Other(File);
    Other.Load(QStringLiteral("L2"));
    EXPECT_TRUE(Other.All().empty());

    QFile F(File);
    ASSERT_TRUE(F.open(QIODevice::WriteOnly | QIODevice::Truncate));
    F.write("{\"Balances\": [not json");
    F.close();
    TBalanceBook Damaged(File);
    EXPECT_NE(Damaged.Load(QStringLiteral("L1")), QString());
    EXPECT_TRUE(Damaged.All().empty());
}

} // namespace
