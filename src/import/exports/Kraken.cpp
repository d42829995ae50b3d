// Kraken's trades.csv: txid,ordertxid,pair,time,type,ordertype,price,cost,fee,vol,margin,misc,ledgers
// (newer files add columns). Price, cost and fee are in the quote currency, vol in the base currency.
#include "import/exports/ExportCells.h"
#include "import/exports/ExportFormat.h"

#include "util/ExchangeCodes.h"
#include "util/TextParsing.h"

namespace {
// "XXBTZEUR", "XETHXXBT", "XBTEUR", "DOTUSD", "ETH/EUR" into base and quote.
bool SplitKrakenPair(const QString& Pair, QString& Base, QString& Quote) {
    const QString P = Pair.trimmed().toUpper();
    if (P.contains(u'/')) {
        Base = KrakenAsset(P.section(u'/', 0, 0));
        Quote = KrakenAsset(P.section(u'/', 1));
        return !Base.isEmpty() && !Quote.isEmpty();
    }
    if (P.size() == 8 && (P[0] == u'X' || P[0] == u'Z') && (P[4] == u'X' || P[4] == u'Z')) {
        Base = KrakenAsset(P.left(4));
        Quote = KrakenAsset(P.mid(4));
        return true;
    }
    // The quote currencies Kraken lists, longest first so that "USDT" is not read as "USD".
    static const QStringList Quotes{
        QStringLiteral("USDT"), QStringLiteral("USDC"), QStringLiteral("ZEUR"), QStringLiteral("ZUSD"),
        QStringLiteral("ZGBP"), QStringLiteral("ZCAD"), QStringLiteral("ZJPY"), QStringLiteral("ZCHF"),
        QStringLiteral("ZAUD"), QStringLiteral("XXBT"), QStringLiteral("XETH"), QStringLiteral("EUR"),
        QStringLiteral("USD"),  QStringLiteral("GBP"),  QStringLiteral("CAD"),  QStringLiteral("JPY"),
        QStringLiteral("CHF"),  QStringLiteral("AUD"),  QStringLiteral("XBT"),  QStringLiteral("ETH"),
        QStringLiteral("DAI"),  QStringLiteral("DOT")};
    for (const QString& Q : Quotes)
        if (P.size() > Q.size() && P.endsWith(Q)) {
            Base = KrakenAsset(P.left(P.size() - Q.size()));
            Quote = KrakenAsset(Q);
            return true;
        }
    return false;
}
} // namespace

TExportFormat KrakenTrades() {
    TExportFormat F;
    F.Name = QStringLiteral("Kraken trades export");
    F.Exchange = QStringLiteral("Kraken");
    F.Things = QStringLiteral("trades");
    F.Header = {QStringLiteral("txid"), QStringLiteral("ordertxid"), QStringLiteral("pair"),
                QStringLiteral("time"), QStringLiteral("type"),      QStringLiteral("price"),
                QStringLiteral("fee"),  QStringLiteral("vol")};
    F.Convert = [](const TExportRow& R) {
        QString Problem;
        auto E = NewExportEntry(QStringLiteral("Kraken"), R.Cell("time"), Problem);
        if (!E)
            return NoEntry(Problem);
        const std::optional<bool> Buyer = ParseSide(R.Cell("type"));
        if (!Buyer)
            return NoEntry(CellProblem("side", R.Cell("type")));
        E->IsBuyer = *Buyer;
        if (!SplitKrakenPair(R.Cell("pair"), E->SymbolLeft, E->SymbolRight))
            return NoEntry(CellProblem("pair", R.Cell("pair")));
        if (!ReadQtyPriceFee(R, "vol", "price", "fee", *E, Problem))
            return NoEntry(Problem);
        E->CommissionSymbol = E->SymbolRight;
        E->OrderId = R.Cell("txid");
        return OneEntry(std::move(E));
    };
    return F;
}

// Kraken's ledgers.csv: txid,refid,time,type,subtype,aclass,asset,amount,fee,balance (newer files add
// columns). Deposits, withdrawals and rewards become entries; trade legs are left to trades.csv.
TExportFormat KrakenLedgers() {
    TExportFormat F;
    F.Name = QStringLiteral("Kraken ledgers export");
    F.Exchange = QStringLiteral("Kraken");
    F.Things = QStringLiteral("ledger rows");
    F.Header = {QStringLiteral("txid"), QStringLiteral("refid"), QStringLiteral("time"),
                QStringLiteral("type"), QStringLiteral("asset"), QStringLiteral("amount"),
                QStringLiteral("fee")};
    F.Convert = [](const TExportRow& R) {
        const std::optional<TExtended> Amount = ExportNumber(R.Cell("amount"));
        const TKrakenLedgerRow Kind =
            KrakenLedgerRowKind(R.Cell("type"), R.Cell("subtype"), Amount && *Amount > 0);
        if (Kind == TKrakenLedgerRow::Trade)
            return LeaveAlone(QStringLiteral("trade rows, which trades.csv holds"));
        if (Kind == TKrakenLedgerRow::OwnMove)
            return LeaveAlone(QStringLiteral("moves between your own Kraken accounts"));
        // A deposit or withdrawal still on its way is listed without a txid, and again once it is done.
        if (R.Cell("txid").trimmed().isEmpty())
            return LeaveAlone(QStringLiteral("pending rows, which come again once credited"));
        const QString Coin = KrakenLedgerAsset(R.Cell("asset"));
        if (Coin.isEmpty())
            return NoEntry(CellProblem("asset", R.Cell("asset")));
        const std::optional<TExtended> Fee = ExportNumberOrZero(R.Cell("fee"));
        if (!Amount || *Amount == 0)
            return NoEntry(CellProblem("amount", R.Cell("amount")));
        if (!Fee)
            return NoEntry(CellProblem("fee", R.Cell("fee")));
        // A purchase in the app is a spend row and a receive row with one refid, and no trades.csv row.
        if (Kind == TKrakenLedgerRow::Leg) {
            TExportLeg Leg;
            Leg.Key = R.Cell("refid");
            Leg.Coin = Coin;
            Leg.Change = *Amount;
            Leg.Fee = *Fee;
            Leg.Time = R.Cell("time");
            Leg.Id = R.Cell("refid");
            return OneLeg(std::move(Leg));
        }
        if (Kind == TKrakenLedgerRow::Unknown)
            return NoEntry(CellProblem("type", R.Cell("type")));
        QString Problem;
        auto E = NewExportEntry(QStringLiteral("Kraken"), R.Cell("time"), Problem);
        if (!E)
            return NoEntry(Problem);
        E->OrderId = R.Cell("txid");
        if (Kind == TKrakenLedgerRow::Withdrawal) {
            // What left the account, with the network fee that came on top of it as its fee.
            auto W = ExportMovement(std::move(E), Coin, -*Amount, false);
            if (*Fee != 0) {
                W->CommissionSymbol = Coin;
                W->CommissionQty = *Fee;
            }
            return OneEntry(std::move(W));
        }
        const TExtended Received = *Amount - *Fee;
        if (!(Received > 0))
            return NoEntry(CellProblem("amount", R.Cell("amount")));
        if (Kind == TKrakenLedgerRow::Reward)
            return IncomeEntry(ExportMovement(std::move(E), Coin, Received, true),
                               QStringLiteral("Staking reward"));
        if (R.Cell("type").compare(QStringLiteral("transfer"), Qt::CaseInsensitive) == 0)
            E->Comment = QStringLiteral("Airdrop or fork");
        return OneEntry(ExportMovement(std::move(E), Coin, Received, true));
    };
    return F;
}
