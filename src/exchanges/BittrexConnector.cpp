#include "exchanges/ExchangeUpdater.h"
#include "exchanges/JsonFields.h"
#include "exchanges/MoreConnectors.h"

#include <stdexcept>

namespace {

// A UTC time of an answer as the ledger's local date, and the stamp typed entries carry.
void SetUtcDate(TTradeData& T, const QString& IsoText) {
    T.Date = UTCToLocal(ISOToDateTime(IsoText));
    T.Timestamp = DateTimeToUnixSeconds(T.Date) * 1000;
}

TJson GetBittrexHistory(TLoadContext& Load, TRESTConnection& C, const QString& Resource) {
    const QString Nonce = QString::number(UnixNow()) + QStringLiteral("000");
    PrepareBittrexRequest(C, Resource);
    C.AddParam(QStringLiteral("apikey"), Load.Credentials.APIKey);
    C.AddParam(QStringLiteral("nonce"), Nonce);
    QString Base = ServiceURLs().Exchanges[exBittrex];
    while (Base.endsWith(u'/'))
        Base.chop(1);
    const QString Uri =
        Base + u'/' + Resource + QStringLiteral("?apikey=%1&nonce=%2").arg(Load.Credentials.APIKey, Nonce);
    SignBittrexRequest(C, Uri, Load.Credentials);
    std::optional<TJson> Answer = C.Execute();
    Load.Log(QStringLiteral("Bittrex: ") + C.Content());
    if (!Answer)
        throw std::runtime_error(C.AnswerSummary().toStdString());
    if (!Answer->is_object())
        throw std::runtime_error("The answer is not a JSON object");
    return *Answer;
}

// Reads one history until its first entry that the ledger holds; false when reading should stop.
bool ParseBittrexHistory(TLoadContext& Load, const TJson& Value,
                         int Kind /* 0 orders, 1 deposits, 2 withdrawals */) {
    if (!Value.contains("result")) {
        Load.ReportJsonError(Value);
        return true;
    }
    const TJson& Result = Value["result"];
    if (!Result.is_array())
        throw std::runtime_error("\"result\" is not an array");
    for (const TJson& Item : Result) {
        auto T = std::make_unique<TTradeData>();
        T->Init();
        T->Exchange = QStringLiteral("Bittrex");
        SetUtcDate(*T, MemberText(Item, Kind == 0 ? "TimeStamp" : "LastUpdated"));
        T->OrderId = MemberText(Item, Kind == 0 ? "OrderUuid" : "Id");
        if (Load.TradeExists(T->OrderId, T->Date))
            return true;
        if (Kind == 0) {
            const QString Market = MemberText(Item, "Exchange");
            const qsizetype Dash = Market.indexOf(u'-');
            T->SymbolRight = Dash >= 0 ? Market.left(Dash) : QString();
            T->SymbolLeft = Dash >= 0 ? Market.mid(Dash + 1) : Market;
            T->IsBuyer =
                MemberText(Item, "OrderType").compare(QStringLiteral("LIMIT_BUY"), Qt::CaseInsensitive) == 0;
            T->Qty = MemberNumber(Item, "Quantity");
            T->Price = MemberNumber(Item, "Limit");
            T->CommissionQty = MemberNumber(Item, "Commission");
            T->CommissionSymbol = T->SymbolRight;
        } else {
            T->SymbolLeft = MemberText(Item, "Currency");
            T->CommissionSymbol = T->SymbolLeft;
            T->SymbolRight = FIATCurrency();
            T->Qty = MemberNumber(Item, "Amount");
            T->CommissionQty = Item.contains("TxCost") ? MemberNumber(Item, "TxCost") : 0;
            T->Price = 0;
            T->IsDeposit = Kind == 1;
            T->IsWithdrawal = Kind == 2;
            T->IsBuyer = Kind == 1;
        }
        if (!Load.AddTrade(std::move(T)))
            return false;
    }
    return true;
}

} // namespace

void LoadBittrexTrades(TExchangeUpdater& Updater) {
    Updater.StartLoad(exBittrex, [](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        const char* Resources[] = {"api/v1.1/account/getorderhistory", "api/v1.1/account/getdeposithistory",
                                   "api/v1.1/account/getwithdrawalhistory"};
        for (int Kind = 0; Kind < 3; ++Kind)
            if (!ParseBittrexHistory(Load, GetBittrexHistory(Load, C, QString::fromLatin1(Resources[Kind])),
                                     Kind))
                return;
    });
}
