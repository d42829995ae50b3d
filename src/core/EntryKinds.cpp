#include "core/EntryKinds.h"

#include <QStringList>

int QuoteRank(const QString& Coin) {
    static const QStringList Money{
        QStringLiteral("EUR"),  QStringLiteral("USD"),   QStringLiteral("GBP"),  QStringLiteral("CHF"),
        QStringLiteral("JPY"),  QStringLiteral("AUD"),   QStringLiteral("CAD"),  QStringLiteral("TRY"),
        QStringLiteral("BRL"),  QStringLiteral("PLN"),   QStringLiteral("ZAR"),  QStringLiteral("UAH"),
        QStringLiteral("NGN"),  QStringLiteral("RUB"),   QStringLiteral("USDT"), QStringLiteral("USDC"),
        QStringLiteral("BUSD"), QStringLiteral("FDUSD"), QStringLiteral("TUSD"), QStringLiteral("DAI"),
        QStringLiteral("BTC"),  QStringLiteral("ETH"),   QStringLiteral("BNB")};
    const qsizetype I = Money.indexOf(Coin);
    return I < 0 ? static_cast<int>(Money.size()) : static_cast<int>(I);
}

void MakeSwap(TTradeData& E, const QString& InCoin, TExtended Received, const QString& OutCoin,
              TExtended Spent) {
    E.IsBuyer = QuoteRank(InCoin) >= QuoteRank(OutCoin);
    E.SymbolLeft = E.IsBuyer ? InCoin : OutCoin;
    E.SymbolRight = E.IsBuyer ? OutCoin : InCoin;
    E.Qty = E.IsBuyer ? Received : Spent;
    E.Price = E.IsBuyer ? Spent / Received : Received / Spent;
}

void MakeMovement(TTradeData& E, const QString& Coin, TExtended Qty, bool In) {
    E.SymbolLeft = Coin;
    E.SymbolRight = FIATCurrency();
    E.Qty = Qty;
    E.IsBuyer = In;
    E.IsDeposit = In;
    E.IsWithdrawal = !In;
}
