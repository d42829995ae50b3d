// Kraken's trades.csv: txid,ordertxid,pair,time,type,ordertype,price,cost,fee,vol,margin,misc,ledgers
// (newer files add columns). Price, cost and fee are in the quote currency, vol in the base currency.
#include "import/exports/ExportCells.h"
#include "import/exports/ExportFormat.h"

#include "util/TextParsing.h"

namespace {
// Kraken's own codes: the older assets carry an X (crypto) or Z (fiat) in front, and Kraken writes
// XBT for bitcoin and XDG for dogecoin.
QString KrakenAsset(QString Code) {
    static const QStringList Prefixed{QStringLiteral("XETC"), QStringLiteral("XETH"), QStringLiteral("XLTC"),
                                      QStringLiteral("XMLN"), QStringLiteral("XREP"), QStringLiteral("XXBT"),
                                      QStringLiteral("XXDG"), QStringLiteral("XXLM"), QStringLiteral("XXMR"),
                                      QStringLiteral("XXRP"), QStringLiteral("XZEC"), QStringLiteral("ZAUD"),
                                      QStringLiteral("ZCAD"), QStringLiteral("ZCHF"), QStringLiteral("ZEUR"),
                                      QStringLiteral("ZGBP"), QStringLiteral("ZJPY"), QStringLiteral("ZUSD")};
    Code = Code.trimmed().toUpper();
    if (Prefixed.contains(Code))
        Code.remove(0, 1);
    if (Code == QStringLiteral("XBT"))
        return QStringLiteral("BTC");
    if (Code == QStringLiteral("XDG"))
        return QStringLiteral("DOGE");
    return Code;
}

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

namespace {
// Ledger assets name where a coin sits: "DOT.S" staked, "USDC.M" in an earn program, "ETH2.S" staked
// ether; all are the coin itself.
QString KrakenLedgerAsset(const QString& Asset) {
    const QString Coin = KrakenAsset(Asset.section(u'.', 0, 0));
    return Coin == QStringLiteral("ETH2") ? QStringLiteral("ETH") : Coin;
}
} // namespace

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
        const QString Type = R.Cell("type").toLower();
        const QString Subtype = R.Cell("subtype").toLower();
        if (Type == QStringLiteral("trade") || Type == QStringLiteral("margin") ||
            Type == QStringLiteral("rollover") || Type == QStringLiteral("settled"))
            return LeaveAlone(QStringLiteral("trade rows, which trades.csv holds"));
        if (Type == QStringLiteral("transfer") &&
            (Subtype.contains(QStringLiteral("staking")) || Subtype.contains(QStringLiteral("futures"))))
            return LeaveAlone(QStringLiteral("moves between your own Kraken accounts"));
        const QString Coin = KrakenLedgerAsset(R.Cell("asset"));
        if (Coin.isEmpty())
            return NoEntry(CellProblem("asset", R.Cell("asset")));
        const std::optional<TExtended> Amount = ExportNumber(R.Cell("amount"));
        const std::optional<TExtended> Fee = ExportNumberOrZero(R.Cell("fee"));
        if (!Amount || *Amount == 0)
            return NoEntry(CellProblem("amount", R.Cell("amount")));
        if (!Fee)
            return NoEntry(CellProblem("fee", R.Cell("fee")));
        // A purchase in the app is a spend row and a receive row with one refid, and no trades.csv row.
        if (Type == QStringLiteral("spend") || Type == QStringLiteral("receive")) {
            TExportLeg Leg;
            Leg.Key = R.Cell("refid");
            Leg.Coin = Coin;
            Leg.Change = *Amount;
            Leg.Fee = *Fee;
            Leg.Time = R.Cell("time");
            Leg.Id = R.Cell("refid");
            return OneLeg(std::move(Leg));
        }
        QString Problem;
        auto E = NewExportEntry(QStringLiteral("Kraken"), R.Cell("time"), Problem);
        if (!E)
            return NoEntry(Problem);
        E->OrderId = R.Cell("txid");
        const bool Reward = Type == QStringLiteral("staking") || Type == QStringLiteral("dividend") ||
                            (Type == QStringLiteral("earn") && Subtype == QStringLiteral("reward"));
        if (Type == QStringLiteral("deposit") || Reward ||
            (Type == QStringLiteral("transfer") && *Amount > 0)) {
            const TExtended Received = *Amount - *Fee;
            if (!(Received > 0))
                return NoEntry(CellProblem("amount", R.Cell("amount")));
            if (Reward)
                return IncomeEntry(ExportMovement(std::move(E), Coin, Received, true),
                                   QStringLiteral("Staking reward"));
            if (Type == QStringLiteral("transfer"))
                E->Comment = QStringLiteral("Airdrop or fork");
            return OneEntry(ExportMovement(std::move(E), Coin, Received, true));
        }
        if (Type == QStringLiteral("withdrawal") && *Amount < 0)
            return OneEntry(ExportMovement(std::move(E), Coin, -*Amount + *Fee, false));
        return NoEntry(CellProblem("type", R.Cell("type")));
    };
    return F;
}
