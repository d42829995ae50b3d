// Coins stored under an exchange's own code by earlier updates take the common code when the ledger
// loads, once, with the holdings following.
#include "core/CoinCodes.h"

#include "support/FakeLedgerListener.h"
#include "support/SampleLedgers.h"

#include <QDate>
#include <gtest/gtest.h>

namespace {

TEST(CoinCodesTest, EntriesOfKrakenAndBitfinexTakeTheCommonCodeAndSayHowMany) {
    TFakeListener Host;
    TLedger Ledger(Host);
    auto Add = [&](char Kind, int Day, const char* Left, const char* Right, TExtended Qty, TExtended Price,
                   const char* Exchange, const char* FeeSym = "", TExtended Fee = 0) {
        auto E =
            MakeEntry(Kind, EncodeDateTime(QDate(2021, 3, Day)), Left, Right, Qty, Price, 0, FeeSym, Fee);
        E->Exchange = QString::fromLatin1(Exchange);
        Ledger.AddTrade(std::move(E), false);
    };
    Add('B', 1, "XBT", "EUR", 1, 30000, "Kraken", "EUR", 5);
    Add('S', 2, "XBT", "EUR", 0.5L, 32000, "Kraken");
    Add('D', 3, "XDG", "", 1000, 0, "Kraken");
    Add('B', 4, "BTC", "UST", 0.1L, 40000, "Bitfinex", "UST", 1);
    Add('D', 5, "XBT", "", 2, 0, "Binance"); // another exchange's XBT is left as it is
    Add('B', 6, "BTC", "EUR", 1, 30000, "Kraken");
    Ledger.SetModified(false);

    const QStringList Said = RenameExchangeCodes(Ledger);
    EXPECT_EQ(Said, (QStringList{QStringLiteral("1 Bitfinex entry renamed from UST to USDT"),
                                 QStringLiteral("2 Kraken entries renamed from XBT to BTC"),
                                 QStringLiteral("1 Kraken entry renamed from XDG to DOGE")}));
    EXPECT_TRUE(Ledger.Modified());
    EXPECT_EQ(Ledger.TradesList[0]->SymbolLeft, QStringLiteral("BTC"));
    EXPECT_EQ(Ledger.TradesList[3]->CommissionSymbol, QStringLiteral("USDT"));
    EXPECT_EQ(Ledger.TradesList[4]->SymbolLeft, QStringLiteral("XBT"));
    // BTC: 1 − 0.5 + 0.1 + 1 held; XBT only what Binance stored.
    EXPECT_EQ(Ledger.FundsList.Find(QStringLiteral("BTC"))->Qty, 1.6L);
    EXPECT_EQ(Ledger.FundsList.Find(QStringLiteral("XBT"))->Qty, 2);
    EXPECT_EQ(Ledger.FundsList.Find(QStringLiteral("DOGE"))->Qty, 1000);
    const TCoinStatus* Ust = Ledger.FundsList.Find(QStringLiteral("UST"));
    EXPECT_TRUE(!Ust || Ust->Qty == 0);
    EXPECT_EQ(Ledger.FundsList.Find(QStringLiteral("USDT"))->Qty, -4001);

    // Once done, nothing more to say.
    EXPECT_TRUE(RenameExchangeCodes(Ledger).isEmpty());
}

} // namespace
