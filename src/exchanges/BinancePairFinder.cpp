#include "exchanges/BinancePairFinder.h"

#include "core/Ledger.h"
#include "exchanges/BinanceConnector.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/JsonFields.h"

#include <QSet>
#include <stdexcept>

namespace {

// The documented request weights: the server's time 1, account information 20, exchange information
// 20, the account's trades of one symbol 20 (out of 6000 a minute).
constexpr int AccountWeight = 20, ExchangeInfoWeight = 20, TradesWeight = 20;

std::optional<TJson> Ask(TRESTConnection& C, TPairSearch& Out) {
    ++Out.Requests;
    std::optional<TJson> Answer = C.Execute();
    if (!Answer) {
        if (!C.IsCancelled())
            Out.Error = QStringLiteral("Binance: ") + C.AnswerSummary();
        return std::nullopt;
    }
    if (C.StatusCode() >= 400) {
        Out.Error = QStringLiteral("Binance: ") + AnswerMessage(*Answer);
        return std::nullopt;
    }
    return Answer;
}

} // namespace

TPairSearch FindBinancePairs(const TExchangeCredentials& Credentials, const QStringList& Assets,
                             const TCancelFlag& Cancel) {
    TPairSearch Out;
    try {
        TRESTConnection C(Cancel);
        const TBinanceClock Clock(C, Credentials);
        ++Out.Requests; // the server's time, weight 1
        Out.Weight += 1;
        // What the account holds now.
        QSet<QString> Coins(Assets.begin(), Assets.end());
        PrepareBinanceRequest(C, QStringLiteral("api/v3/account"), Credentials);
        C.Sign = [&](TRESTConnection& R) {
            QString Query;
            AddQueryParam(R, QStringLiteral("timestamp"), Query, Clock.Now());
            SignBinanceQuery(R, Query, Credentials);
        };
        Out.Weight += AccountWeight;
        const std::optional<TJson> Account = Ask(C, Out);
        if (!Account)
            return Out;
        if (const auto B = Account->find("balances"); B != Account->end() && B->is_array())
            for (const TJson& Balance : *B)
                if (MemberNumber(Balance, "free") + MemberNumber(Balance, "locked") > 0)
                    Coins.insert(MemberText(Balance, "asset").toUpper());
        // The symbols whose two assets the account knows.
        PrepareBinanceRequest(C, QStringLiteral("api/v3/exchangeInfo"), Credentials);
        C.Sign = nullptr;
        Out.Weight += ExchangeInfoWeight;
        const std::optional<TJson> Info = Ask(C, Out);
        if (!Info)
            return Out;
        QStringList Candidates;
        if (const auto S = Info->find("symbols"); S != Info->end() && S->is_array())
            for (const TJson& Symbol : *S)
                if (Coins.contains(MemberText(Symbol, "baseAsset").toUpper()) &&
                    Coins.contains(MemberText(Symbol, "quoteAsset").toUpper()))
                    Candidates << MemberText(Symbol, "symbol").toUpper();
        Candidates.sort();
        // Kept where the account has traded: one trade of the symbol is enough to know.
        for (const QString& Symbol : Candidates) {
            if (Cancel && Cancel->load())
                return Out;
            PrepareBinanceRequest(C, QStringLiteral("api/v3/myTrades"), Credentials);
            C.Sign = [&](TRESTConnection& R) {
                QString Query;
                AddQueryParam(R, QStringLiteral("symbol"), Query, Symbol);
                AddQueryParam(R, QStringLiteral("limit"), Query, QStringLiteral("1"));
                AddQueryParam(R, QStringLiteral("timestamp"), Query, Clock.Now());
                SignBinanceQuery(R, Query, Credentials);
            };
            Out.Weight += TradesWeight;
            const std::optional<TJson> Trades = Ask(C, Out);
            if (!Trades)
                return Out;
            if (Trades->is_array() && !Trades->empty())
                Out.Pairs << Symbol;
        }
    } catch (const std::exception& E) {
        Out.Error = QStringLiteral("Binance: ") + QString::fromUtf8(E.what());
    }
    return Out;
}

TPairChoice SplitFoundPairs(const QString& PairsSetting, const QStringList& Found) {
    TPairChoice Out;
    Out.Held = SplitPairItems(PairsSetting);
    for (QString& P : Out.Held)
        P = P.toUpper();
    Out.Held.removeAll(QString());
    for (const QString& P : Found)
        if (!Out.Held.contains(P))
            Out.New << P;
    return Out;
}

QStringList ExchangeCoins(const TLedger& Ledger, const QString& Exchange) {
    QSet<QString> Coins;
    Ledger.TradesList.ForEach([&](int, const TTradeData* T) {
        if (T->Exchange.compare(Exchange, Qt::CaseInsensitive) != 0)
            return;
        Coins.insert(T->SymbolLeft.toUpper());
        if (!T->IsDeposit && !T->IsWithdrawal)
            Coins.insert(T->SymbolRight.toUpper());
    });
    Coins.remove(QString());
    QStringList Out(Coins.begin(), Coins.end());
    Out.sort();
    return Out;
}
