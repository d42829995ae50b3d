// Binance's spot "Trade History" export, in its two header versions.
#include "import/exports/ExportCells.h"
#include "import/exports/ExportFormat.h"

#include "util/TextParsing.h"

namespace {
const QString Binance = QStringLiteral("Binance");

// Side, price and the pair's two coins are read alike in both versions.
bool FillTrade(const TExportRow& R, TTradeData& E, const char* SideHeader, QString& Problem) {
    const std::optional<bool> Buyer = ParseSide(R.Cell(SideHeader));
    if (!Buyer) {
        Problem = CellProblem("side", R.Cell(SideHeader));
        return false;
    }
    E.IsBuyer = *Buyer;
    const std::optional<TExtended> Price = ExportNumber(R.Cell("Price"));
    if (!Price || *Price < 0) {
        Problem = CellProblem("price", R.Cell("Price"));
        return false;
    }
    E.Price = *Price;
    return true;
}

} // namespace

// Date(UTC),Pair,Side,Price,Executed,Amount,Fee with "500DOGE", "25USDT", "0.5DOGE": the units name the
// pair's two coins, which the pair itself ("DOGEUSDT") does not separate.
TExportFormat BinanceTradeHistory() {
    TExportFormat F;
    F.Name = QStringLiteral("Binance trade history");
    F.Exchange = Binance;
    F.Things = QStringLiteral("trades");
    F.Header = {QStringLiteral("Date(UTC)"), QStringLiteral("Pair"),     QStringLiteral("Side"),
                QStringLiteral("Price"),     QStringLiteral("Executed"), QStringLiteral("Amount"),
                QStringLiteral("Fee")};
    F.Convert = [](const TExportRow& R) {
        QString Problem;
        auto E = NewExportEntry(Binance, R.Cell("Date(UTC)"), Problem);
        if (!E || !FillTrade(R, *E, "Side", Problem))
            return NoEntry(Problem);
        const std::optional<TAmount> Executed = ExportAmountWithUnit(R.Cell("Executed"));
        if (!Executed || !(Executed->Value > 0))
            return NoEntry(CellProblem("quantity", R.Cell("Executed")));
        const std::optional<TAmount> Amount = ExportAmountWithUnit(R.Cell("Amount"));
        if (!Amount)
            return NoEntry(CellProblem("amount", R.Cell("Amount")));
        E->SymbolLeft = Executed->Unit;
        E->SymbolRight = Amount->Unit;
        E->Qty = Executed->Value;
        if (!R.Cell("Fee").isEmpty()) {
            const std::optional<TAmount> Fee = ExportAmountWithUnit(R.Cell("Fee"));
            if (!Fee)
                return NoEntry(CellProblem("fee", R.Cell("Fee")));
            E->CommissionQty = Fee->Value;
            E->CommissionSymbol = Fee->Unit;
        }
        return OneEntry(std::move(E));
    };
    return F;
}

// Date(UTC),Pair,Base Asset,Quote Asset,Type,Price,Amount,Total,Fee,Fee Coin: plain numbers, the coins in
// their own columns.
TExportFormat BinanceTradeHistoryWithAssets() {
    TExportFormat F;
    F.Name = QStringLiteral("Binance trade history");
    F.Exchange = Binance;
    F.Things = QStringLiteral("trades");
    F.Header = {QStringLiteral("Date(UTC)"), QStringLiteral("Base Asset"), QStringLiteral("Quote Asset"),
                QStringLiteral("Type"),      QStringLiteral("Price"),      QStringLiteral("Amount"),
                QStringLiteral("Fee"),       QStringLiteral("Fee Coin")};
    F.Convert = [](const TExportRow& R) {
        QString Problem;
        auto E = NewExportEntry(Binance, R.Cell("Date(UTC)"), Problem);
        if (!E || !FillTrade(R, *E, "Type", Problem))
            return NoEntry(Problem);
        E->SymbolLeft = R.Cell("Base Asset").toUpper();
        E->SymbolRight = R.Cell("Quote Asset").toUpper();
        if (E->SymbolLeft.isEmpty() || E->SymbolRight.isEmpty())
            return NoEntry(CellProblem("pair", E->SymbolLeft + u'/' + E->SymbolRight));
        const std::optional<TExtended> Qty = ExportNumber(R.Cell("Amount"));
        if (!Qty || !(*Qty > 0))
            return NoEntry(CellProblem("quantity", R.Cell("Amount")));
        E->Qty = *Qty;
        if (!R.Cell("Fee").isEmpty()) {
            const std::optional<TExtended> Fee = ExportNumber(R.Cell("Fee"));
            if (!Fee)
                return NoEntry(CellProblem("fee", R.Cell("Fee")));
            E->CommissionQty = *Fee;
            E->CommissionSymbol = R.Cell("Fee Coin").toUpper();
        }
        return OneEntry(std::move(E));
    };
    return F;
}

namespace {
// Operations of the statement that are one side of a trade: what left, what came in, and the fee,
// each on its own row at the trade's second.
bool IsTradeLeg(const QString& Operation) {
    static const QStringList Legs{QStringLiteral("buy"),
                                  QStringLiteral("sell"),
                                  QStringLiteral("fee"),
                                  QStringLiteral("transaction buy"),
                                  QStringLiteral("transaction spend"),
                                  QStringLiteral("transaction sold"),
                                  QStringLiteral("transaction revenue"),
                                  QStringLiteral("transaction fee"),
                                  QStringLiteral("transaction related"),
                                  QStringLiteral("binance convert"),
                                  QStringLiteral("large otc trading"),
                                  QStringLiteral("small assets exchange bnb"),
                                  QStringLiteral("trading fee"),
                                  QStringLiteral("convert")};
    return Legs.contains(Operation);
}

bool IsIncome(const QString& Operation) {
    return ContainsAnyOf(Operation, {"interest", "reward", "distribution", "airdrop", "rebate", "cashback",
                                     "referral", "dividend"});
}

// Money moved between the user's own Binance wallets: nothing is bought, sold, received or lost.
bool IsOwnMove(const QString& Operation) {
    return ContainsAnyOf(Operation,
                         {"transfer", "subscription", "redemption", "purchase", "main and funding"});
}
} // namespace

// The wallet statement: User_ID,UTC_Time,Account,Operation,Coin,Change,Remark, every change of a
// balance on its own row. Deposits, withdrawals and income are one row each; a trade is its rows at
// one second of one account.
TExportFormat BinanceTransactionHistory() {
    TExportFormat F;
    F.Name = QStringLiteral("Binance transaction history");
    F.Exchange = Binance;
    F.Things = QStringLiteral("balance changes");
    F.Header = {QStringLiteral("UTC_Time"), QStringLiteral("Account"), QStringLiteral("Operation"),
                QStringLiteral("Coin"), QStringLiteral("Change")};
    F.Convert = [](const TExportRow& R) {
        const QString Operation = R.Cell("Operation").toLower();
        const QString Coin = R.Cell("Coin").toUpper();
        if (Coin.isEmpty())
            return NoEntry(CellProblem("coin", R.Cell("Coin")));
        const std::optional<TExtended> Change = ExportNumber(R.Cell("Change"));
        if (!Change)
            return NoEntry(CellProblem("change", R.Cell("Change")));
        if (IsTradeLeg(Operation)) {
            TExportLeg Leg;
            Leg.Key = R.Cell("UTC_Time") + u'|' + R.Cell("Account").toLower();
            Leg.Coin = Coin;
            Leg.Change = *Change;
            Leg.IsFee = Operation.contains(QStringLiteral("fee"));
            Leg.Time = R.Cell("UTC_Time");
            return OneLeg(std::move(Leg));
        }
        if (IsOwnMove(Operation))
            return LeaveAlone(QStringLiteral("moves between your own Binance accounts"));
        const bool In = Operation.contains(QStringLiteral("deposit")) || IsIncome(Operation);
        const bool Out = Operation.contains(QStringLiteral("withdraw"));
        if (!In && !Out)
            return NoEntry(CellProblem("operation", R.Cell("Operation")));
        if (In ? !(*Change > 0) : !(*Change < 0))
            return NoEntry(CellProblem("change", R.Cell("Change")));
        QString Problem;
        auto E = NewExportEntry(Binance, R.Cell("UTC_Time"), Problem);
        if (!E)
            return NoEntry(Problem);
        if (IsIncome(Operation))
            return IncomeEntry(ExportMovement(std::move(E), Coin, *Change, true), R.Cell("Operation"));
        return OneEntry(ExportMovement(std::move(E), Coin, In ? *Change : -*Change, In));
    };
    return F;
}
