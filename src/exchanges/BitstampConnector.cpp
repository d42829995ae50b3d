#include "core/LedgerQueries.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/HashPrimitives.h"
#include "exchanges/JsonFields.h"
#include "exchanges/MoreConnectors.h"

#include <cmath>

namespace {

constexpr int kBitstampPage = 1000;
const char* const kCurrencies[] = {"EUR", "USD", "BTC", "ETH"};
const char* const kPairs[] = {"btc_usd", "btc_eur", "eur_usd", "xrp_usd", "xrp_eur",
                              "xrp_btc", "ltc_usd", "ltc_eur", "ltc_btc", "eth_usd",
                              "eth_eur", "eth_btc", "bch_usd", "bch_eur", "bch_btc"};

std::optional<TJson> GetBitstampTransactions(TLoadContext& Load, TRESTConnection& C, const QString& Nonce,
                                             int Offset) {
    const QString Signature = HMACSHA256Hex(Nonce + Load.Credentials.ExtraField1 + Load.Credentials.APIKey,
                                            Load.Credentials.SecretKey);
    C.BaseURL = ServiceURLs().Exchanges[exBitstamp];
    C.Resource = QStringLiteral("api/v2/user_transactions");
    C.Method = THttpMethod::Post;
    C.FollowRedirects = true;
    C.ClearParams();
    C.AddParam(QStringLiteral("key"), Load.Credentials.APIKey);
    C.AddParam(QStringLiteral("nonce"), Nonce);
    C.AddParam(QStringLiteral("signature"), Signature);
    C.AddParam(QStringLiteral("offset"), QString::number(Offset));
    C.AddParam(QStringLiteral("limit"), QString::number(kBitstampPage));
    C.AddParam(QStringLiteral("sort"), QStringLiteral("asc"));
    std::optional<TJson> Answer = Load.Execute(C);
    Load.Log(QStringLiteral("Bitstamp: ") + C.Content());
    return Answer;
}

std::unique_ptr<TTradeData> ParseTransaction(const TJson& Tx, int Type) {
    auto T = std::make_unique<TTradeData>();
    T->Init();
    T->Exchange = QStringLiteral("Bitstamp");
    T->OrderId = MemberText(Tx, "id");
    T->IsDeposit = Type == 0;
    T->IsWithdrawal = Type == 1;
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

} // namespace

void LoadBitstampTrades(TExchangeUpdater& Updater) {
    const int FromCount = ExchangeTradeCount(Updater.Ledger(), QStringLiteral("Bitstamp"));
    Updater.StartLoad(exBitstamp, [FromCount](TLoadContext& Load) {
        TRESTConnection C(Load.CancelFlag());
        TGrowingNonce Nonce;
        // Bitstamp answers at most 1000 transactions: ask again from behind the last page until a short one.
        for (int Offset = FromCount;;) {
            const std::optional<TJson> Value = GetBitstampTransactions(Load, C, Nonce.Next(), Offset);
            if (!Value)
                return;
            if (!Value->is_array()) {
                Load.ReportJsonError(*Value);
                return;
            }
            for (const TJson& Tx : *Value) {
                bool Ok = false;
                int Type = MemberText(Tx, "type").toInt(&Ok);
                if (!Ok)
                    Type = 2;
                if (Type == 14)
                    continue; // transfers between accounts
                if (!Load.AddTrade(ParseTransaction(Tx, Type)))
                    return;
            }
            if (static_cast<int>(Value->size()) < kBitstampPage || Load.Cancelled())
                return;
            Offset += static_cast<int>(Value->size());
        }
    });
}
