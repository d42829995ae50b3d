#include "exchanges/KrakenConnector.h"

#include "core/LedgerQueries.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/FillEntry.h"
#include "exchanges/JsonFields.h"
#include "net/CallCounter.h"
#include "net/HashPrimitives.h"
#include "util/ExchangeCodes.h"
#include "util/TextParsing.h"

#include <QDateTime>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace {

const QString ClosedOrdersPath = QStringLiteral("/0/private/ClosedOrders");

// Kraken refuses a nonce that is not larger than the last one the key sent: pages asked within one
// millisecond need their own, and so does the next run of the program within the same second.
QString NextNonce() {
    static std::atomic<std::int64_t> Last{0};
    std::int64_t Nonce = QDateTime::currentMSecsSinceEpoch();
    std::int64_t Previous = Last.load();
    do {
        if (Nonce <= Previous)
            Nonce = Previous + 1;
    } while (!Last.compare_exchange_weak(Previous, Nonce));
    return QString::number(Nonce);
}

std::unique_ptr<TTradeData> ParseKrakenOrder(const QString& Id, const TJson& Order) {
    auto T = std::make_unique<TTradeData>();
    T->Init();
    T->Exchange = QStringLiteral("Kraken");
    T->OrderId = Id;
    T->Qty = MemberNumber(Order, "vol_exec");
    T->Timestamp = DecimalTextToInt64(MemberText(Order, "closetm"));
    T->Date = UTCToLocal(UnixSecondsToDateTime(T->Timestamp));
    const TJson& Descr = Member(Order, "descr");
    T->IsBuyer = MemberText(Descr, "type").compare(QStringLiteral("buy"), Qt::CaseInsensitive) == 0;
    // Kraken names a pair by its own codes ("XBTEUR", "XDGUSD"): each coin by the common one.
    SplitPair(MemberText(Descr, "pair"), T->SymbolLeft, T->SymbolRight);
    T->SymbolLeft = KrakenAsset(T->SymbolLeft);
    T->SymbolRight = KrakenAsset(T->SymbolRight);
    T->Price = MemberNumber(Order, "price");
    T->CommissionQty = MemberNumber(Order, "fee");
    T->CommissionSymbol = T->SymbolRight;
    return T;
}

// Kraken's call counter for the lowest verification tier, which every account has at least: at most
// 15, falling by 0.33 a second; ledger queries cost 2, other calls 1. One per process, as the counter
// is the key's.
TCallCounter& KrakenCounter() {
    static TCallCounter Counter(15, 0.33);
    return Counter;
}

// A private call: the nonce first, then Params, form-encoded and signed.
std::optional<TJson> PostKraken(TLoadContext& Load, TRESTConnection& C, const QString& Path,
                                const std::vector<std::pair<QString, QString>>& Params) {
    KrakenCounter().Before(Path.endsWith(QStringLiteral("/Ledgers")) ? 2 : 1, Load.CancelFlag().get());
    C.BaseURL = ServiceURLs().Exchanges[exKraken];
    C.Resource = Path;
    C.Method = THttpMethod::Post;
    C.FollowRedirects = true;
    C.ClearParams();
    C.Sign = [&Load, Path, Params](TRESTConnection& R) {
        const QString Nonce = NextNonce();
        R.AddParam(QStringLiteral("nonce"), Nonce);
        for (const auto& [Name, Value] : Params)
            R.AddParam(Name, Value);
        QString PostData;
        for (const TRESTParam& P : R.Params())
            PostData += (PostData.isEmpty() ? QString() : QStringLiteral("&")) + P.Name + u'=' + P.Value;
        R.AddParam(QStringLiteral("API-Key"), Load.Credentials.APIKey, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("API-Sign"),
                   SignKrakenRequest(Path, Nonce, PostData, Load.Credentials.SecretKey),
                   TParamKind::HttpHeader);
    };
    std::optional<TJson> Answer = Load.Execute(C);
    Load.Log(QStringLiteral("Kraken: ") + C.Content());
    return Answer;
}

// Asks Path page by page, 50 items an answer, newest first, until Offset reaches the count Kraken gives;
// Item gets each member of result.<Member>. False when the load ended on an error or a cancel.
template <class F>
bool ForEachKrakenItem(TLoadContext& Load, TRESTConnection& C, const QString& Path, const char* Member,
                       std::vector<std::pair<QString, QString>> Params, F&& Item) {
    Params.emplace_back(QStringLiteral("ofs"), QString());
    for (int Offset = 0;;) {
        Params.back().second = QString::number(Offset);
        const std::optional<TJson> Value = PostKraken(Load, C, Path, Params);
        if (!Value)
            return false;
        const auto Result = Value->is_object() ? Value->find("result") : Value->end();
        if (Result == Value->end() || !Result->is_object() || !Result->contains(Member)) {
            Load.ReportJsonError(*Value);
            return false;
        }
        const TJson& Items = (*Result)[Member];
        int Read = 0;
        for (auto It = Items.begin(); It != Items.end(); ++It) {
            ++Read;
            if (!Item(QString::fromStdString(It.key()), It.value()))
                return false;
        }
        Offset += Read;
        const auto Count = Result->find("count");
        const std::int64_t Total = Count != Result->end() ? DecimalTextToInt64(JsonText(*Count)) : 0;
        if (Load.Cancelled())
            return false;
        if (Read == 0 || Offset >= Total)
            return true;
    }
}

// The ledger's deposits, withdrawals, rewards and conversions since the last load. Trades are read
// from the closed orders, and moves between the user's own Kraken wallets are no entries.
void LoadKrakenLedger(TLoadContext& Load, TRESTConnection& C) {
    const QString Kind = QStringLiteral("ledger");
    const std::int64_t SinceMs = Load.SincePoint(Kind);
    std::vector<std::pair<QString, QString>> Params;
    // "start" is exclusive and in seconds: a second earlier, so that nothing of the point's own second
    // is missed; what comes again is kept once.
    if (SinceMs > 0)
        Params.emplace_back(QStringLiteral("start"), QString::number(SinceMs / 1000 - 1));
    std::int64_t Newest = SinceMs;
    struct TLeg {
        QString Coin;
        TExtended Change = 0, Fee = 0;
        std::int64_t Ms = 0;
    };
    std::map<QString, std::vector<TLeg>> Legs; // by refid
    std::set<QString> Unknown;
    const bool Complete = ForEachKrakenItem(
        Load, C, QStringLiteral("/0/private/Ledgers"), "ledger", Params,
        [&](const QString& Id, const TJson& Row) {
            const std::int64_t Ms = std::llround(MemberNumber(Row, "time") * 1000);
            Newest = std::max(Newest, Ms);
            const TExtended Amount = MemberNumber(Row, "amount");
            const TExtended Fee = MemberNumber(Row, "fee");
            const QString Type = MemberText(Row, "type");
            const QString Coin = KrakenLedgerAsset(MemberText(Row, "asset"));
            switch (KrakenLedgerRowKind(Type, MemberText(Row, "subtype"), Amount > 0)) {
            case TKrakenLedgerRow::Trade:
            case TKrakenLedgerRow::OwnMove:
                return true;
            case TKrakenLedgerRow::Leg:
                Legs[MemberText(Row, "refid")].push_back({Coin, Amount, Fee, Ms});
                return true;
            case TKrakenLedgerRow::Withdrawal:
                return Load.AddTrade(
                    MovementEntry(QStringLiteral("Kraken"), Id, Ms, Coin, -Amount, false, Fee));
            case TKrakenLedgerRow::Deposit:
                return Load.AddTrade(
                    MovementEntry(QStringLiteral("Kraken"), Id, Ms, Coin, Amount - Fee, true));
            case TKrakenLedgerRow::Reward: {
                auto E = MovementEntry(QStringLiteral("Kraken"), Id, Ms, Coin, Amount - Fee, true);
                E->Comment = QStringLiteral("Staking reward");
                return Load.AddTrade(std::move(E), TIncomeKind::Staking);
            }
            case TKrakenLedgerRow::Unknown:
                if (Unknown.insert(Type).second)
                    Load.Log(QStringLiteral("Kraken: ledger rows of type \"%1\" are left out (the first: %2)")
                                 .arg(Type, Id));
                Load.LeaveOut(QStringLiteral("ledger row of another kind"),
                              QStringLiteral("ledger rows of other kinds"));
                return true;
            }
            return true;
        });
    if (!Complete)
        return;
    // A purchase or conversion: what was spent and what came in, under one refid.
    for (const auto& [RefId, Parts] : Legs) {
        const auto In = std::find_if(Parts.begin(), Parts.end(), [](const TLeg& L) { return L.Change > 0; });
        const auto Out = std::find_if(Parts.begin(), Parts.end(), [](const TLeg& L) { return L.Change < 0; });
        if (Parts.size() != 2 || In == Parts.end() || Out == Parts.end()) {
            Load.Log(QStringLiteral("Kraken: the conversion %1 is not one coin for another").arg(RefId));
            Load.LeaveOut(QStringLiteral("conversion of another shape"),
                          QStringLiteral("conversions of other shapes"));
            continue;
        }
        const TExtended InFee = In->Fee, OutFee = Out->Fee;
        const QString FeeCoin = InFee != 0 ? In->Coin : Out->Coin;
        if (!Load.AddTrade(ConversionEntry(QStringLiteral("Kraken"), RefId, In->Ms, In->Coin, In->Change,
                                           Out->Coin, -Out->Change, FeeCoin, InFee != 0 ? InFee : OutFee)))
            return;
    }
    Load.MoveSincePoint(Kind, Newest);
}

} // namespace

QString SignKrakenRequest(const QString& Path, const QString& Nonce, const QString& PostData,
                          const QString& Secret) {
    const QByteArray Key = QByteArray::fromBase64(Secret.toUtf8());
    const QByteArray Digest = SHA256Bytes(Nonce + PostData);
    return QString::fromLatin1(HMACSHA512Bytes(Path, Digest, Key).toBase64());
}

void AskKrakenBalances(TLoadContext& Load) {
    TRESTConnection C(Load.CancelFlag());
    const std::optional<TJson> Value = PostKraken(Load, C, QStringLiteral("/0/private/Balance"), {});
    if (!Value)
        return;
    const auto Result = Value->is_object() ? Value->find("result") : Value->end();
    if (Result == Value->end() || !Result->is_object()) {
        Load.ReportJsonError(*Value);
        return;
    }
    // Every wallet is one asset of the answer: "XXBT" on spot, "DOT.S" staked, "USDT.F" in automatic
    // rewards, "ETH2.S" staked ether; each adds to its coin.
    for (auto It = Result->begin(); It != Result->end(); ++It)
        Load.AddBalance(KrakenLedgerAsset(QString::fromStdString(It.key())),
                        ParseFloat(JsonText(It.value())));
}

void LoadKrakenTrades(TExchangeUpdater& Updater) {
    const QString Start =
        QString::number(LastTradeUnixSeconds(Updater.Ledger(), QStringLiteral("Kraken"), true) + 1);
    Updater.StartLoad(exKraken, [Start](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        std::vector<std::pair<QString, QString>> Params{{QStringLiteral("trades"), QStringLiteral("true")}};
        if (!Start.isEmpty())
            Params.emplace_back(QStringLiteral("start"), Start);
        const bool Complete = ForEachKrakenItem(
            Load, C, ClosedOrdersPath, "closed", Params, [&Load](const QString& Id, const TJson& Order) {
                return MemberNumber(Order, "vol_exec") == 0 || Load.AddTrade(ParseKrakenOrder(Id, Order));
            });
        if (Complete)
            Load.LoadKind([&] { LoadKrakenLedger(Load, C); });
    });
}
