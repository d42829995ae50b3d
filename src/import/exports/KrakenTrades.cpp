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
        const std::optional<TExtended> Vol = ExportNumber(R.Cell("vol"));
        if (!Vol || !(*Vol > 0))
            return NoEntry(CellProblem("quantity", R.Cell("vol")));
        E->Qty = *Vol;
        const std::optional<TExtended> Price = ExportNumber(R.Cell("price"));
        if (!Price || *Price < 0)
            return NoEntry(CellProblem("price", R.Cell("price")));
        E->Price = *Price;
        const std::optional<TExtended> Fee =
            ExportNumber(R.Cell("fee").isEmpty() ? QStringLiteral("0") : R.Cell("fee"));
        if (!Fee)
            return NoEntry(CellProblem("fee", R.Cell("fee")));
        E->CommissionQty = *Fee;
        E->CommissionSymbol = E->SymbolRight;
        E->OrderId = R.Cell("txid");
        return OneEntry(std::move(E));
    };
    return F;
}
