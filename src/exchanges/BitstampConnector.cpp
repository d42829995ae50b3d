#include "exchanges/BitstampConnector.h"

#include "core/LedgerQueries.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/JsonFields.h"
#include "net/HashPrimitives.h"
#include "util/TextParsing.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QUuid>
#include <cmath>
#include <functional>
#include <set>

namespace {

constexpr int kBitstampPage = 1000;
const char* const kCurrencies[] = {"EUR", "USD", "BTC", "ETH"};
const char* const kPairs[] = {"btc_usd", "btc_eur", "eur_usd", "xrp_usd", "xrp_eur",
                              "xrp_btc", "ltc_usd", "ltc_eur", "ltc_btc", "eth_usd",
                              "eth_eur", "eth_btc", "bch_usd", "bch_eur", "bch_btc"};

// Sends one page's request, signed as the chosen API wants it: the transactions from SinceId on (all
// from the first when empty), oldest first.
using TBitstampRequest =
    std::function<std::optional<TJson>(TLoadContext&, TRESTConnection&, const QString& SinceId)>;
// One transaction as a ledger entry.
using TBitstampParser = std::function<std::unique_ptr<TTradeData>(const TJson& Tx, int Type)>;

std::optional<TJson> GetBitstampTransactions(TLoadContext& Load, TRESTConnection& C, TGrowingNonce& Nonces,
                                             const QString& SinceId) {
    C.BaseURL = ServiceURLs().LegacyExchanges[exBitstamp];
    C.Resource = QStringLiteral("api/v2/user_transactions");
    C.Method = THttpMethod::Post;
    C.FollowRedirects = true;
    C.ClearParams();
    C.Sign = [&Load, &Nonces, SinceId](TRESTConnection& R) {
        const QString Nonce = Nonces.Next();
        R.AddParam(QStringLiteral("key"), Load.Credentials.APIKey);
        R.AddParam(QStringLiteral("nonce"), Nonce);
        R.AddParam(QStringLiteral("signature"),
                   HMACSHA256Hex(Nonce + Load.Credentials.ExtraField1 + Load.Credentials.APIKey,
                                 Load.Credentials.SecretKey));
        if (!SinceId.isEmpty())
            R.AddParam(QStringLiteral("since_id"), SinceId);
        R.AddParam(QStringLiteral("limit"), QString::number(kBitstampPage));
        R.AddParam(QStringLiteral("sort"), QStringLiteral("asc"));
    };
    std::optional<TJson> Answer = Load.Execute(C);
    Load.Log(QStringLiteral("Bitstamp: ") + C.Content());
    return Answer;
}

// The same call signed with the X-Auth headers: no customer id, a fresh UUID per request.
// A POST of Resource ("api/v2/…/") with the form Params in that order, signed with the X-Auth headers;
// the answer, or nothing after a recorded error. Without a body the content type is neither sent nor
// signed.
std::optional<TJson> PostBitstampV2(TLoadContext& Load, TRESTConnection& C, const QString& Resource,
                                    const std::vector<std::pair<QString, QString>>& Params) {
    const QString Base = ServiceURLs().Exchanges[exBitstamp];
    const QString Path = PathOfURL(Base) + u'/' + Resource;
    QString Body;
    for (const auto& [Name, Value] : Params)
        Body += (Body.isEmpty() ? QString() : QStringLiteral("&")) + Name + u'=' + Value;
    const QString ContentType =
        Body.isEmpty() ? QString() : QStringLiteral("application/x-www-form-urlencoded");
    C.BaseURL = Base;
    C.Resource = Resource;
    C.Method = THttpMethod::Post;
    C.FollowRedirects = false; // a redirect would lose the signed headers' meaning
    C.ClearParams();
    for (const auto& [Name, Value] : Params)
        C.AddParam(Name, Value);
    C.Sign = [&Load, Base, Path, ContentType, Body](TRESTConnection& R) {
        const QString Nonce = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        const QString Timestamp = QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString Auth = QStringLiteral("BITSTAMP ") + Load.Credentials.APIKey;
        const QString ToSign = Auth + QStringLiteral("POST") + HostOfURL(Base) + Path + ContentType + Nonce +
                               Timestamp + QStringLiteral("v2") + Body;
        R.AddParam(QStringLiteral("X-Auth"), Auth, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("X-Auth-Signature"),
                   HMACSHA256Hex(ToSign, Load.Credentials.SecretKey).toLower(), TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("X-Auth-Nonce"), Nonce, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("X-Auth-Timestamp"), Timestamp, TParamKind::HttpHeader);
        R.AddParam(QStringLiteral("X-Auth-Version"), QStringLiteral("v2"), TParamKind::HttpHeader);
    };
    std::optional<TJson> Answer = Load.Execute(C);
    Load.Log(QStringLiteral("Bitstamp: ") + C.Content());
    if (Answer && (C.StatusCode() >= 400 || (Answer->is_object() && Answer->contains("status")))) {
        // {"status": "error", "reason": ..., "code": ...}
        Load.AddError(AnswerMessage(*Answer));
        return std::nullopt;
    }
    return Answer;
}

std::optional<TJson> GetBitstampTransactionsV2(TLoadContext& Load, TRESTConnection& C,
                                               const QString& SinceId) {
    std::vector<std::pair<QString, QString>> Params;
    if (!SinceId.isEmpty())
        Params.emplace_back(QStringLiteral("since_id"), SinceId);
    Params.emplace_back(QStringLiteral("limit"), QString::number(kBitstampPage));
    Params.emplace_back(QStringLiteral("sort"), QStringLiteral("asc"));
    return PostBitstampV2(Load, C, QStringLiteral("api/v2/user_transactions/"), Params);
}

// The documented types: 0 deposit, 1 withdrawal, 2 market trade, 14 sub-account transfer, 25 credited
// with staked assets, 26 sent assets to staking, 27 staking reward, 32 referral reward, 35
// inter-account transfer.
enum TBitstampType {
    btDeposit = 0,
    btWithdrawal = 1,
    btTrade = 2,
    btStakingReward = 27,
    btReferralReward = 32
};

// What both readers of a transaction fill alike: exchange, id and kind; a reward is a deposit of the
// coin received.
std::unique_ptr<TTradeData> NewTransactionEntry(const TJson& Tx, int Type) {
    auto T = std::make_unique<TTradeData>();
    T->Init();
    T->Exchange = QStringLiteral("Bitstamp");
    T->OrderId = MemberText(Tx, "id");
    T->IsDeposit = Type == btDeposit || Type == btStakingReward || Type == btReferralReward;
    T->IsWithdrawal = Type == btWithdrawal;
    if (Type == btStakingReward)
        T->Comment = QStringLiteral("staking reward");
    else if (Type == btReferralReward)
        T->Comment = QStringLiteral("referral reward");
    return T;
}

std::unique_ptr<TTradeData> ParseTransaction(const TJson& Tx, int Type) {
    auto T = NewTransactionEntry(Tx, Type);
    TExtended Amounts[4];
    for (int I = 0; I < 4; ++I)
        Amounts[I] = MemberNumber(Tx, QString::fromLatin1(kCurrencies[I]).toLower().toLatin1().constData());
    TExtended Rate = 0;
    if (T->IsDeposit || T->IsWithdrawal) {
        T->IsBuyer = T->IsDeposit;
        for (int I = 0; I < 4; ++I)
            if (Amounts[I] != 0) {
                T->SymbolLeft = QString::fromLatin1(kCurrencies[I]);
                T->Qty = std::fabs(Amounts[I]);
                break;
            }
        T->SymbolRight = FIATCurrency();
    } else {
        for (const char* Pair : kPairs) {
            if (!Tx.contains(Pair))
                continue;
            Rate = MemberNumber(Tx, Pair);
            if (Rate <= 0)
                continue;
            const QString P = QString::fromLatin1(Pair);
            T->SymbolLeft = P.section(u'_', 0, 0).toUpper();
            T->SymbolRight = P.section(u'_', 1, 1).toUpper();
            for (int I = 0; I < 4; ++I) {
                const TExtended A = Amounts[I];
                const bool Left = T->SymbolLeft == QString::fromLatin1(kCurrencies[I]);
                if (A > 0) {
                    T->IsBuyer = Left;
                    if (Left)
                        T->Qty = A;
                } else if (A < 0) {
                    T->IsBuyer = !Left;
                    if (Left)
                        T->Qty = -A;
                }
            }
            break;
        }
    }
    T->Date = UTCToLocal(ISOToDateTime(MemberText(Tx, "datetime")));
    T->Timestamp = DateTimeToUnixSeconds(T->Date) * 1000;
    T->Price = (T->IsDeposit || T->IsWithdrawal) ? 0 : Rate;
    T->CommissionSymbol = T->SymbolRight;
    T->CommissionQty = MemberNumber(Tx, "fee");
    return T;
}

// The largest numeric id among the Bitstamp entries; empty when there is none.
QString NewestBitstampId(const TLedger& Ledger) {
    qlonglong Newest = -1;
    Ledger.TradesList.ForEach([&Newest](int, const TTradeData* T) {
        bool Ok = false;
        const qlonglong Id = T->OrderId.toLongLong(&Ok);
        if (Ok && T->Exchange == QStringLiteral("Bitstamp"))
            Newest = std::max(Newest, Id);
    });
    return Newest < 0 ? QString() : QString::number(Newest);
}

TExtended NumberOrZero(const TJson& Value) {
    return ParseFloatDef(JsonText(Value), 0);
}

// Any currency and any pair: the pair is the "<base>_<quote>" member with a rate above 0 whose two
// currencies have members too, a transfer's currency the one member with an amount.
std::unique_ptr<TTradeData> ParseAnyTransaction(const TJson& Tx, int Type) {
    static const QRegularExpression PairName(QStringLiteral("^([a-z0-9]+)_([a-z0-9]+)$"));
    static const QRegularExpression CurrencyName(QStringLiteral("^[a-z0-9]+$"));
    auto T = NewTransactionEntry(Tx, Type);
    if (T->IsDeposit || T->IsWithdrawal) {
        T->IsBuyer = T->IsDeposit;
        for (auto It = Tx.begin(); It != Tx.end(); ++It) {
            const QString Name = QString::fromStdString(It.key());
            if (Name == QStringLiteral("id") || Name == QStringLiteral("type") ||
                Name == QStringLiteral("fee") || Name == QStringLiteral("order_id") ||
                !CurrencyName.match(Name).hasMatch())
                continue;
            const TExtended Amount = NumberOrZero(It.value());
            if (Amount != 0) {
                T->SymbolLeft = Name.toUpper();
                T->Qty = std::fabs(Amount);
                break;
            }
        }
        T->SymbolRight = FIATCurrency();
    } else {
        for (auto It = Tx.begin(); It != Tx.end(); ++It) {
            const QRegularExpressionMatch M = PairName.match(QString::fromStdString(It.key()));
            // A pair's two currencies are members of their own ("order_id" is no pair).
            const bool IsPair = M.hasMatch() && Tx.contains(M.captured(1).toStdString()) &&
                                Tx.contains(M.captured(2).toStdString());
            const TExtended Rate = IsPair ? NumberOrZero(It.value()) : 0;
            if (Rate <= 0)
                continue;
            T->SymbolLeft = M.captured(1).toUpper();
            T->SymbolRight = M.captured(2).toUpper();
            T->Price = Rate;
            const std::string Base = M.captured(1).toStdString();
            const TExtended Amount = Tx.contains(Base) ? NumberOrZero(Tx[Base]) : 0;
            T->IsBuyer = Amount > 0;
            T->Qty = std::fabs(Amount);
            break;
        }
    }
    const TDateTime UTC = ISOToDateTime(MemberText(Tx, "datetime"));
    T->Date = UTCToLocal(UTC);
    T->Timestamp = DateTimeToUnixSeconds(UTC) * 1000;
    T->CommissionSymbol = T->SymbolRight;
    T->CommissionQty = Tx.contains("fee") ? NumberOrZero(Tx["fee"]) : 0;
    return T;
}

void LoadBitstamp(TExchangeUpdater& Updater, TBitstampRequest Request, TBitstampParser Parse) {
    // From the newest transaction the ledger holds, by its id: a count of entries would move with
    // every entry the user imports or deletes, and the service caps offsets.
    const QString SinceId = NewestBitstampId(Updater.Ledger());
    Updater.StartLoad(exBitstamp, [SinceId, Request, Parse](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        std::set<QString> Seen, Undocumented;
        // At most 1000 transactions an answer: ask again from the last one until a page is short. The
        // documentation leaves open whether since_id itself comes back: it is taken once either way.
        for (QString Since = SinceId;;) {
            const std::optional<TJson> Value = Request(Load, C, Since);
            if (!Value)
                return;
            if (!Value->is_array()) {
                Load.ReportJsonError(*Value);
                return;
            }
            int New = 0;
            for (const TJson& Tx : *Value) {
                const QString Id = MemberText(Tx, "id");
                if (!Seen.insert(Id).second)
                    continue;
                ++New;
                Since = Id;
                bool Ok = false;
                int Type = MemberText(Tx, "type").toInt(&Ok);
                if (!Ok)
                    Type = btTrade;
                switch (Type) {
                case btDeposit:
                case btWithdrawal:
                case btTrade:
                case btStakingReward:
                case btReferralReward:
                    if (!Load.AddTrade(Parse(Tx, Type), Type == btStakingReward    ? TIncomeKind::Staking
                                                        : Type == btReferralReward ? TIncomeKind::Referral
                                                                                   : TIncomeKind::None))
                        return;
                    break;
                case 14:   // sub-account transfer
                case 25:   // credited with staked assets
                case 26:   // sent assets to staking
                case 35:   // inter-account transfer
                    break; // coins moving between the user's own accounts
                default:
                    if (Undocumented.insert(QString::number(Type)).second)
                        Load.Log(QStringLiteral("Bitstamp: transactions of type %1 are not documented and "
                                                "were left out (the first: id %2)")
                                     .arg(Type)
                                     .arg(Id));
                }
            }
            if (static_cast<int>(Value->size()) < kBitstampPage || Load.Cancelled())
                return;
            if (New == 0) {
                Load.AddError(
                    QStringLiteral("the service answered the same transactions again after %1").arg(Since));
                return;
            }
        }
    });
}

} // namespace

void LoadBitstampTrades(TExchangeUpdater& Updater) {
    auto Nonce = std::make_shared<TGrowingNonce>();
    LoadBitstamp(
        Updater,
        [Nonce](TLoadContext& Load, TRESTConnection& C, const QString& SinceId) {
            return GetBitstampTransactions(Load, C, *Nonce, SinceId);
        },
        ParseTransaction);
}

void LoadBitstampTransactions(TExchangeUpdater& Updater) {
    LoadBitstamp(Updater, GetBitstampTransactionsV2, ParseAnyTransaction);
}

void AskBitstampBalances(TLoadContext& Load) {
    TRESTConnection C(Load.CancelFlag());
    const std::optional<TJson> Value =
        PostBitstampV2(Load, C, QStringLiteral("api/v2/account_balances/"), {});
    if (!Value)
        return;
    if (!Value->is_array()) {
        Load.ReportJsonError(*Value);
        return;
    }
    // One account: "total" is what is available and what orders reserve together.
    for (const TJson& B : *Value)
        Load.AddBalance(MemberText(B, "currency").toUpper(), MemberNumber(B, "total"));
}
