// KuCoin's trade exports. The older trade history has one row per fill:
// tradeCreatedAt,orderId,symbol,side,price,size,funds,fee,liquidity,feeCurrency,orderType. The newer
// "filled orders" export has one row per order, and names the zone of its times in the header, which
// the user chooses when exporting: "Filled Time(UTC+08:00)".
#include "import/exports/ExportCells.h"
#include "import/exports/ExportFormat.h"

#include "util/TextParsing.h"

namespace {
const QString KuCoin = QStringLiteral("KuCoin");

// "BTC-USDT" and the side, price, quantity and fee columns as each version names them.
struct TKuCoinColumns {
    const char* Symbol;
    const char* Side;
    const char* Price;
    const char* Qty;
    const char* Fee;
    const char* FeeCurrency;
};

bool FillKuCoinTrade(const TExportRow& R, const TKuCoinColumns& C, TTradeData& E, QString& Problem) {
    const QString Symbol = R.Cell(C.Symbol).toUpper();
    E.SymbolLeft = Symbol.section(u'-', 0, 0);
    E.SymbolRight = Symbol.section(u'-', 1);
    if (!Symbol.contains(u'-') || E.SymbolLeft.isEmpty() || E.SymbolRight.isEmpty()) {
        Problem = CellProblem("pair", R.Cell(C.Symbol));
        return false;
    }
    const std::optional<bool> Buyer = ParseSide(R.Cell(C.Side));
    if (!Buyer) {
        Problem = CellProblem("side", R.Cell(C.Side));
        return false;
    }
    E.IsBuyer = *Buyer;
    if (!ReadQtyPriceFee(R, C.Qty, C.Price, C.Fee, E, Problem))
        return false;
    E.CommissionSymbol = R.Cell(C.FeeCurrency).toUpper();
    return true;
}
} // namespace

TExportFormat KuCoinTradeHistory() {
    TExportFormat F;
    F.Name = QStringLiteral("KuCoin trade history");
    F.Exchange = KuCoin;
    F.Things = QStringLiteral("trades");
    F.Header = {QStringLiteral("tradeCreatedAt"), QStringLiteral("orderId"), QStringLiteral("symbol"),
                QStringLiteral("side"),           QStringLiteral("price"),   QStringLiteral("size"),
                QStringLiteral("funds"),          QStringLiteral("fee"),     QStringLiteral("feeCurrency")};
    F.Convert = [](const TExportRow& R) {
        QString Problem;
        auto E = NewExportEntry(KuCoin, R.Cell("tradeCreatedAt"), Problem);
        if (!E || !FillKuCoinTrade(R, {"symbol", "side", "price", "size", "fee", "feeCurrency"}, *E, Problem))
            return NoEntry(Problem);
        // Fills of one order share its id, and may share a second: the row itself tells them apart.
        return OneEntry(std::move(E));
    };
    return F;
}

TExportFormat KuCoinFilledOrders() {
    TExportFormat F;
    F.Name = QStringLiteral("KuCoin filled orders");
    F.Exchange = KuCoin;
    F.Things = QStringLiteral("orders");
    F.Header = {QStringLiteral("Order ID"),          QStringLiteral("Symbol"),        QStringLiteral("Side"),
                QStringLiteral("Avg. Filled Price"), QStringLiteral("Filled Amount"), QStringLiteral("Fee"),
                QStringLiteral("Fee Currency")};
    F.Convert = [](const TExportRow& R) {
        const QString TimeHeader = R.HeaderStartingWith("Filled Time");
        QString Problem;
        auto E = NewExportEntry(KuCoin, R.Cell(TimeHeader), Problem, HeaderUtcOffsetMinutes(TimeHeader));
        if (!E || !FillKuCoinTrade(
                      R, {"Symbol", "Side", "Avg. Filled Price", "Filled Amount", "Fee", "Fee Currency"}, *E,
                      Problem))
            return NoEntry(Problem);
        E->OrderId = R.Cell("Order ID");
        return OneEntry(std::move(E));
    };
    return F;
}
