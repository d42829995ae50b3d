#include "support/FakeExchanges.h"

#include <QDateTime>

#include <QByteArray>
#include <algorithm>
#include <cstdio>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

using TJson = nlohmann::ordered_json;

std::vector<std::pair<std::string, std::string>> SplitForm(const std::string& Text) {
    std::vector<std::pair<std::string, std::string>> Out;
    size_t Start = 0;
    while (Start <= Text.size() && !Text.empty()) {
        size_t End = Text.find('&', Start);
        if (End == std::string::npos)
            End = Text.size();
        const std::string Pair = Text.substr(Start, End - Start);
        const size_t Eq = Pair.find('=');
        Out.emplace_back(Pair.substr(0, Eq), Eq == std::string::npos ? "" : Pair.substr(Eq + 1));
        Start = End + 1;
        if (End == Text.size())
            break;
    }
    return Out;
}

QByteArray HmacBytes(const char* Digest, const std::string& Key, const std::string& Data) {
    unsigned char Out[EVP_MAX_MD_SIZE];
    unsigned int Len = 0;
    HMAC(EVP_get_digestbyname(Digest), Key.data(), static_cast<int>(Key.size()),
         reinterpret_cast<const unsigned char*>(Data.data()), Data.size(), Out, &Len);
    return QByteArray(reinterpret_cast<const char*>(Out), static_cast<qsizetype>(Len));
}

std::string HmacSha256Hex(const std::string& Key, const std::string& Data) {
    return HmacHex("SHA256", Key, Data);
}

std::string HmacHex(const char* Digest, const std::string& Key, const std::string& Data) {
    return HmacBytes(Digest, Key, Data).toHex().toStdString();
}

std::string KrakenSignature(const std::string& SecretBase64, const std::string& Path,
                            const std::string& Nonce, const std::string& PostData) {
    const QByteArray Secret = QByteArray::fromBase64(QByteArray::fromStdString(SecretBase64));
    const std::string NoncePost = Nonce + PostData;
    unsigned char Digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(NoncePost.data()), NoncePost.size(), Digest);
    std::string Message = Path;
    Message.append(reinterpret_cast<const char*>(Digest), sizeof(Digest));
    unsigned char Out[EVP_MAX_MD_SIZE];
    unsigned int Len = 0;
    HMAC(EVP_sha512(), Secret.constData(), static_cast<int>(Secret.size()),
         reinterpret_cast<const unsigned char*>(Message.data()), Message.size(), Out, &Len);
    return QByteArray(reinterpret_cast<const char*>(Out), Len).toBase64().toStdString();
}

TFakeBinance::TFakeBinance(std::string ApiKey, std::string Secret)
    : fKey(std::move(ApiKey)), fSecret(std::move(Secret)) {
    Server.OnRequest([this](const TRecordedRequest& R) { return Handle(R); });
}

void TFakeBinance::AddTrades(const std::string& Symbol, int Count, long long FirstId, long long TimeMs) {
    std::lock_guard Lock(fMutex);
    auto& List = fTrades[Symbol];
    for (int I = 0; I < Count; ++I) {
        TJson T;
        T["symbol"] = Symbol;
        T["id"] = FirstId + I;
        T["orderId"] = 100000 + FirstId + I;
        T["price"] = "0.05000000";
        T["qty"] = "1.50000000";
        T["commission"] = "0.00100000";
        T["commissionAsset"] = "BNB";
        T["time"] = TimeMs + I * 1000LL + 999;
        T["isBuyer"] = I % 2 == 0;
        T["isMaker"] = false;
        T["isBestMatch"] = true;
        List.push_back(T);
    }
}

std::vector<std::string> TFakeBinance::Violations() const {
    std::lock_guard Lock(fMutex);
    return fViolations;
}

TFakeReply TFakeBinance::Handle(const TRecordedRequest& R) {
    std::lock_guard Lock(fMutex);
    auto Refuse = [&](int Status, int Code, const std::string& Msg) {
        fViolations.push_back(Msg + " (" + R.Target + ")");
        return TFakeReply{Status, TJson{{"code", Code}, {"msg", Msg}}.dump()};
    };
    if (R.Method == "GET" && R.Path == "/api/v1/time")
        return {200, TJson{{"serverTime", ServerTimeMs}}.dump()};
    if (R.Method == "GET" && R.Path == "/api/v3/exchangeInfo") {
        TJson Symbols = TJson::array();
        for (const auto& [Symbol, Base, Quote] : Listed)
            Symbols.push_back(
                {{"symbol", Symbol}, {"status", "TRADING"}, {"baseAsset", Base}, {"quoteAsset", Quote}});
        return {200, TJson{{"timezone", "UTC"}, {"serverTime", ServerTimeMs}, {"symbols", Symbols}}.dump()};
    }
    const bool Position = R.Path == "/sapi/v1/simple-earn/flexible/position" ||
                          R.Path == "/sapi/v1/simple-earn/locked/position";
    const bool Movement =
        !Position &&
        (R.Path.rfind("/sapi/v1/capital/", 0) == 0 || R.Path.rfind("/sapi/v1/simple-earn/", 0) == 0 ||
         R.Path == "/sapi/v1/convert/tradeFlow" || R.Path == "/sapi/v1/asset/dribblet");
    const bool Funding = R.Path == "/sapi/v1/asset/get-funding-asset";
    if ((Funding ? R.Method != "POST" : R.Method != "GET") ||
        (R.Path != "/api/v3/myTrades" && R.Path != "/api/v3/account" && !Movement && !Position && !Funding))
        return Refuse(404, -1, "Unknown endpoint");
    if (R.Header("X-MBX-APIKEY") != fKey)
        return Refuse(401, -2014, "API-key format invalid.");
    const size_t Question = R.Target.find('?');
    // A POST may carry its parameters in the query, in the body, or in both: the signature is over the
    // query followed by the body.
    const std::string Query = (Question == std::string::npos ? "" : R.Target.substr(Question + 1)) +
                              (R.Method == "POST" ? R.Body : "");
    const size_t SignatureAt = Query.rfind("&signature=");
    if (SignatureAt == std::string::npos)
        return Refuse(400, -1102, "Mandatory parameter 'signature' was not sent.");
    const std::string Signed = Query.substr(0, SignatureAt);
    if (HmacSha256Hex(fSecret, Signed) != Query.substr(SignatureAt + 11))
        return Refuse(400, -1022, "Signature for this request is not valid.");
    const auto Params = SplitForm(Signed);
    for (const std::string& Prefix : fRefused)
        if (R.Path.rfind(Prefix, 0) == 0)
            return {401, R"({"code":-2015,"msg":"Invalid API-key, IP, or permissions for action."})"};
    if (Movement)
        return Movements(R, Params);
    if (R.Path == "/api/v3/account") {
        TJson List = TJson::array();
        for (const auto& [Asset, Free] : Balances)
            List.push_back({{"asset", Asset}, {"free", Free}, {"locked", "0.00000000"}});
        for (const THolding& H : Holdings)
            if (H.Wallet == "spot")
                List.push_back({{"asset", H.Asset}, {"free", H.Amount}, {"locked", H.Held}});
        return {200, TJson{{"accountType", "SPOT"}, {"balances", List}}.dump()};
    }
    if (Funding) {
        TJson List = TJson::array();
        for (const THolding& H : Holdings)
            if (H.Wallet == "funding")
                List.push_back({{"asset", H.Asset},
                                {"free", H.Amount},
                                {"locked", "0"},
                                {"freeze", H.Held},
                                {"withdrawing", "0"},
                                {"btcValuation", "0"}});
        return {200, List.dump()};
    }
    if (Position) {
        // Pages of "size" rows from "current" 1, with the count of all.
        const bool Flexible = R.Path.find("flexible") != std::string::npos;
        int Current = 1, Size = 10;
        for (const auto& [Name, Value] : Params) {
            if (Name == "current")
                Current = std::stoi(Value);
            if (Name == "size")
                Size = std::stoi(Value);
        }
        if (Size < 1 || Size > 100)
            return Refuse(400, -1100, "Illegal characters found in parameter 'size'");
        std::vector<TJson> All;
        for (const THolding& H : Holdings)
            if (H.Wallet == (Flexible ? "flexible" : "locked"))
                All.push_back(Flexible ? TJson{{"totalAmount", H.Amount},
                                               {"asset", H.Asset},
                                               {"productId", H.Asset + "001"},
                                               {"canRedeem", true}}
                                       : TJson{{"positionId", All.size() + 1},
                                               {"asset", H.Asset},
                                               {"amount", H.Amount},
                                               {"duration", "90"},
                                               {"status", "HOLDING"}});
        TJson Rows = TJson::array();
        for (size_t I = static_cast<size_t>((Current - 1) * Size);
             I < All.size() && Rows.size() < static_cast<size_t>(Size); ++I)
            Rows.push_back(All[I]);
        return {200, TJson{{"rows", Rows}, {"total", All.size()}}.dump()};
    }
    std::vector<std::string> Names;
    for (const auto& [Name, Value] : Params)
        Names.push_back(Name);
    // One trade of a symbol: does the account trade it at all?
    if (Names == std::vector<std::string>{"symbol", "limit", "timestamp"}) {
        const auto It = fTrades.find(Params[0].second);
        if (It == fTrades.end())
            return {400, R"({"code":-1121,"msg":"Invalid symbol."})"};
        TJson Page = TJson::array();
        if (!It->second.empty())
            Page.push_back(It->second.front());
        return {200, Page.dump()};
    }
    if (Names != std::vector<std::string>{"symbol", "timestamp", "fromId", "limit"})
        return Refuse(400, -1100, "Unexpected parameters");
    const std::string Symbol = Params[0].second;
    const long long FromId = std::stoll(Params[2].second);
    const int Limit = std::stoi(Params[3].second);
    if (Limit < 1 || Limit > 1000)
        return Refuse(400, -1100, "Illegal characters found in parameter 'limit'");
    for (const std::string& F : fFailing)
        if (F == Symbol)
            return {500, "Internal error", "text/plain"};
    const auto It = fTrades.find(Symbol);
    if (It == fTrades.end())
        return {400, R"({"code":-1121,"msg":"Invalid symbol."})"};
    TJson Page = TJson::array();
    for (const TJson& T : It->second)
        if (T["id"].get<long long>() >= FromId && static_cast<int>(Page.size()) < Limit)
            Page.push_back(T);
    return {200, Page.dump()};
}

TFakeKraken::TFakeKraken(std::string ApiKey, std::string SecretBase64)
    : fKey(std::move(ApiKey)), fSecret(std::move(SecretBase64)) {
    Server.OnRequest([this](const TRecordedRequest& R) { return Handle(R); });
}

void TFakeKraken::AddOrders(int Count, long long CloseTime, int Skip) {
    std::lock_guard Lock(fMutex);
    for (int I = 0; I < Count; ++I) {
        TJson O;
        O["status"] = "closed";
        O["opentm"] = CloseTime + I - 10;
        O["closetm"] = std::to_string(CloseTime + I) + ".4567";
        O["vol"] = "2.0";
        O["vol_exec"] = (Skip > 0 && I % Skip == Skip - 1) ? "0.00000000" : "2.00000000";
        O["cost"] = "100.0";
        O["fee"] = "0.26";
        O["price"] = "50.0";
        O["descr"] =
            TJson{{"pair", OrderPair}, {"type", I % 3 == 0 ? "sell" : "buy"}, {"ordertype", "limit"}};
        char Id[32];
        std::snprintf(Id, sizeof(Id), "O%06zu-ABCDE-FGHIJ", fOrders.size());
        fOrders.emplace_back(Id, O);
    }
}

std::vector<std::string> TFakeKraken::Violations() const {
    std::lock_guard Lock(fMutex);
    return fViolations;
}

TFakeReply TFakeKraken::Handle(const TRecordedRequest& R) {
    std::lock_guard Lock(fMutex);
    auto Refuse = [&](const std::string& Error) {
        fViolations.push_back(Error + " (" + R.Body + ")");
        return TFakeReply{200, TJson{{"error", TJson::array({Error})}}.dump()};
    };
    const bool Balance = R.Path == "/0/private/Balance";
    if (R.Method != "POST" ||
        (R.Path != "/0/private/ClosedOrders" && R.Path != "/0/private/Ledgers" && !Balance))
        return Refuse("EGeneral:Unknown method");
    if (R.Header("Content-Type") != "application/x-www-form-urlencoded")
        return Refuse("EGeneral:Invalid arguments");
    if (R.Header("API-Key") != fKey)
        return Refuse("EAPI:Invalid key");
    const auto Form = SplitForm(R.Body);
    std::vector<std::string> Names;
    for (const auto& [Name, Value] : Form)
        Names.push_back(Name);
    const bool Ledger = R.Path == "/0/private/Ledgers";
    if (Balance  ? Names != std::vector<std::string>{"nonce"}
        : Ledger ? (Names.empty() || Names.front() != "nonce" || Names.back() != "ofs")
                 : Names != std::vector<std::string>{"nonce", "trades", "start", "ofs"})
        return Refuse("EGeneral:Invalid arguments");
    const long long Nonce = std::stoll(Form[0].second);
    if (Nonce <= fLastNonce)
        return Refuse("EAPI:Invalid nonce");
    fLastNonce = Nonce;
    if (KrakenSignature(fSecret, R.Path, Form[0].second, R.Body) != R.Header("API-Sign"))
        return Refuse("EAPI:Invalid signature");
    if (Ledger)
        return Ledgers(Form);
    if (Balance) {
        if (RefuseBalances)
            return {200, R"({"error":["EGeneral:Permission denied"]})"};
        // The documentation writes the amounts as texts; its extended balance's example as numbers.
        TJson Result = TJson::object();
        for (const auto& [Asset, Amount] : Balances)
            Result[Asset] = BalancesAsNumbers ? TJson(std::stod(Amount)) : TJson(Amount);
        return {200, TJson{{"error", TJson::array()}, {"result", Result}}.dump()};
    }
    const long long Start = std::stoll(Form[2].second);
    const int Offset = std::stoi(Form[3].second);
    std::vector<const std::pair<std::string, TJson>*> Matching;
    for (const auto& O : fOrders)
        if (std::stoll(O.second["closetm"].get<std::string>()) >= Start)
            Matching.push_back(&O);
    // Newest first, 50 at a time, as Kraken pages its closed orders.
    std::reverse(Matching.begin(), Matching.end());
    TJson Closed = TJson::object();
    for (int I = Offset; I < static_cast<int>(Matching.size()) && I < Offset + 50; ++I)
        Closed[Matching[I]->first] = Matching[I]->second;
    TJson Answer;
    Answer["error"] = TJson::array();
    Answer["result"] = TJson{{"closed", Closed}, {"count", Matching.size()}};
    return {200, Answer.dump()};
}

void TFakeKraken::AddLedgerRow(const TLedgerRow& Row) {
    std::lock_guard Lock(fMutex);
    fLedger.push_back(Row);
}

void TFakeKraken::AddLedgerRowAfterFirstPage(const TLedgerRow& Row) {
    std::lock_guard Lock(fMutex);
    fLate.push_back(Row);
}

TFakeReply TFakeKraken::Ledgers(const std::vector<std::pair<std::string, std::string>>& Form) {
    // start: exclusive, a Unix time (or a ledger id, not used here); end: inclusive; ofs: the offset
    // into the newest-first list; 50 rows an answer, with the count of all.
    double Start = -1, End = 1e18;
    int Offset = 0;
    for (const auto& [Name, Value] : Form) {
        if (Name == "start")
            Start = std::stod(Value);
        else if (Name == "end")
            End = std::stod(Value);
        else if (Name == "ofs")
            Offset = std::stoi(Value);
        else if (Name != "nonce")
            return {200, TJson{{"error", TJson::array({"EGeneral:Invalid arguments:" + Name})}}.dump()};
    }
    std::vector<const TLedgerRow*> Matching;
    for (auto It = fLedger.rbegin(); It != fLedger.rend(); ++It)
        if (It->Time > Start && It->Time <= End)
            Matching.push_back(&*It);
    TJson Rows = TJson::object();
    for (int I = Offset; I < static_cast<int>(Matching.size()) && I < Offset + 50; ++I) {
        const TLedgerRow& L = *Matching[I];
        Rows[L.Id] = TJson{{"refid", L.RefId},     {"time", L.Time},       {"type", L.Type},
                           {"subtype", L.Subtype}, {"aclass", "currency"}, {"asset", L.Asset},
                           {"amount", L.Amount},   {"fee", L.Fee},         {"balance", "0.0000000000"}};
    }
    TJson Answer;
    Answer["error"] = TJson::array();
    Answer["result"] = TJson{{"ledger", Rows}, {"count", Matching.size()}};
    if (Offset == 0 && !fLate.empty()) {
        fLedger.insert(fLedger.end(), fLate.begin(), fLate.end());
        fLate.clear();
    }
    return {200, Answer.dump()};
}

namespace {
std::string UtcText(long long Ms) {
    return QDateTime::fromMSecsSinceEpoch(Ms, Qt::UTC)
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))
        .toStdString();
}
} // namespace

void TFakeBinance::AddDeposit(const std::string& Id, const std::string& Coin, const std::string& Amount,
                              int Status, long long InsertMs) {
    std::lock_guard Lock(fMutex);
    fDeposits.push_back({InsertMs, TJson{{"id", Id},
                                         {"amount", Amount},
                                         {"coin", Coin},
                                         {"network", Coin},
                                         {"status", Status},
                                         {"address", "addr"},
                                         {"addressTag", ""},
                                         {"txId", "tx" + Id},
                                         {"insertTime", InsertMs},
                                         {"transferType", 0},
                                         {"confirmTimes", "1/1"},
                                         {"unlockConfirm", 0},
                                         {"walletType", 0}}});
}

void TFakeBinance::AddWithdrawal(const std::string& Id, const std::string& Coin, const std::string& Amount,
                                 const std::string& Fee, int Status, long long ApplyMs) {
    std::lock_guard Lock(fMutex);
    fWithdrawals.push_back({ApplyMs, TJson{{"id", Id},
                                           {"amount", Amount},
                                           {"transactionFee", Fee},
                                           {"coin", Coin},
                                           {"status", Status},
                                           {"address", "addr"},
                                           {"txId", "tx" + Id},
                                           {"applyTime", UtcText(ApplyMs)},
                                           {"network", Coin},
                                           {"transferType", 0},
                                           {"completeTime", UtcText(ApplyMs + 60000)}}});
}

void TFakeBinance::AddFlexibleReward(const std::string& Asset, const std::string& Rewards,
                                     const std::string& Type, long long Ms) {
    std::lock_guard Lock(fMutex);
    fFlexible.push_back({Ms, TJson{{"asset", Asset},
                                   {"rewards", Rewards},
                                   {"projectId", Asset + "001"},
                                   {"type", Type},
                                   {"time", Ms}}});
}

void TFakeBinance::AddLockedReward(long long PositionId, const std::string& Asset, const std::string& Amount,
                                   long long Ms) {
    std::lock_guard Lock(fMutex);
    fLocked.push_back({Ms, TJson{{"positionId", PositionId},
                                 {"time", Ms},
                                 {"asset", Asset},
                                 {"lockPeriod", "30"},
                                 {"amount", Amount},
                                 {"type", "Locked Rewards"}}});
}

void TFakeBinance::AddConversion(long long OrderId, const std::string& From, const std::string& FromAmount,
                                 const std::string& To, const std::string& ToAmount,
                                 const std::string& Status, long long Ms) {
    std::lock_guard Lock(fMutex);
    fConversions.push_back({Ms, TJson{{"quoteId", "q" + std::to_string(OrderId)},
                                      {"orderId", OrderId},
                                      {"orderStatus", Status},
                                      {"fromAsset", From},
                                      {"fromAmount", FromAmount},
                                      {"toAsset", To},
                                      {"toAmount", ToAmount},
                                      {"ratio", "0"},
                                      {"inverseRatio", "0"},
                                      {"createTime", Ms}}});
}

void TFakeBinance::AddDust(long long TransId, const std::string& From, const std::string& Amount,
                           const std::string& Bnb, const std::string& Charge, long long Ms) {
    std::lock_guard Lock(fMutex);
    fDust.push_back({Ms, TJson{{"transId", TransId},
                               {"serviceChargeAmount", Charge},
                               {"amount", Amount},
                               {"operateTime", Ms},
                               {"transferedAmount", Bnb},
                               {"fromAsset", From}}});
}

TFakeReply TFakeBinance::Movements(const TRecordedRequest& R,
                                   const std::vector<std::pair<std::string, std::string>>& Params) {
    std::map<std::string, std::string> P(Params.begin(), Params.end());
    auto Refuse = [&](int Code, const std::string& Msg) {
        fViolations.push_back(Msg + " (" + R.Target + ")");
        return TFakeReply{400, TJson{{"code", Code}, {"msg", Msg}}.dump()};
    };
    if (!P.count("timestamp"))
        return Refuse(-1102, "Mandatory parameter 'timestamp' was not sent, was empty/null, or malformed.");
    if (!P.count("startTime") || !P.count("endTime"))
        return Refuse(-1102, "this fake expects both startTime and endTime");
    const long long Start = std::stoll(P["startTime"]), End = std::stoll(P["endTime"]);
    const bool Earn = R.Path.rfind("/sapi/v1/simple-earn/", 0) == 0;
    // Deposits and withdrawals: less than 90 days between the two; rewards: not longer than 3 months;
    // Convert: 30 days at most.
    const long long Longest = R.Path == "/sapi/v1/convert/tradeFlow" ? 30LL : Earn ? 92LL : 90LL;
    if (End < Start || End - Start >= Longest * 86400000LL)
        return Refuse(-1127, "More than the allowed hours between startTime and endTime.");
    if (R.Path == "/sapi/v1/convert/tradeFlow" || R.Path == "/sapi/v1/asset/dribblet") {
        std::vector<const TJson*> In;
        for (const TTimed& T : R.Path == "/sapi/v1/asset/dribblet" ? fDust : fConversions)
            if (T.Ms >= Start && T.Ms <= End)
                In.push_back(&T.Row);
        if (R.Path == "/sapi/v1/asset/dribblet") {
            // One conversion per transId, its coins as details.
            std::map<long long, TJson> ByTrans;
            for (const TJson* D : In) {
                TJson& Item = ByTrans[(*D)["transId"].get<long long>()];
                Item["operateTime"] = (*D)["operateTime"];
                Item["transId"] = (*D)["transId"];
                Item["userAssetDribbletDetails"].push_back(*D);
            }
            TJson List = TJson::array();
            for (auto& [Id, Item] : ByTrans)
                List.push_back(Item);
            return {200, TJson{{"total", List.size()}, {"userAssetDribblets", List}}.dump()};
        }
        const long long Limit = P.count("limit") ? std::stoll(P["limit"]) : 100;
        if (Limit < 1 || Limit > 1000)
            return Refuse(-1100, "Illegal characters found in parameter 'limit'");
        TJson List = TJson::array();
        for (const TJson* T : In)
            if (static_cast<long long>(List.size()) < Limit)
                List.push_back(*T);
        return {200, TJson{{"list", List},
                           {"startTime", Start},
                           {"endTime", End},
                           {"limit", Limit},
                           {"moreData", static_cast<long long>(In.size()) > Limit}}
                         .dump()};
    }
    const std::vector<TTimed>* List =
        R.Path == "/sapi/v1/capital/deposit/hisrec"                       ? &fDeposits
        : R.Path == "/sapi/v1/capital/withdraw/history"                   ? &fWithdrawals
        : R.Path == "/sapi/v1/simple-earn/flexible/history/rewardsRecord" ? &fFlexible
        : R.Path == "/sapi/v1/simple-earn/locked/history/rewardsRecord"   ? &fLocked
                                                                          : nullptr;
    if (!List)
        return Refuse(-1, "Unknown endpoint");
    std::string Type;
    if (List == &fFlexible) {
        Type = P["type"];
        if (Type != "BONUS" && Type != "REALTIME" && Type != "REWARDS" && Type != "ALL")
            return Refuse(-1102, "Mandatory parameter 'type' was not sent, was empty/null, or malformed.");
    }
    std::vector<const TJson*> Matching;
    for (const TTimed& T : *List)
        if (T.Ms >= Start && T.Ms <= End && (Type.empty() || Type == "ALL" || T.Row["type"] == Type))
            Matching.push_back(&T.Row);
    if (NewestFirst)
        std::reverse(Matching.begin(), Matching.end());
    TJson Page = TJson::array();
    if (Earn) {
        const long long Current = P.count("current") ? std::stoll(P["current"]) : 1;
        const long long Size = P.count("size") ? std::stoll(P["size"]) : 10;
        if (Size < 1 || Size > 100 || Current < 1)
            return Refuse(-1100, "Illegal characters found in parameter 'size'");
        for (long long I = (Current - 1) * Size;
             I < static_cast<long long>(Matching.size()) && I < Current * Size; ++I)
            Page.push_back(*Matching[I]);
        if (Matching.empty() && EmptyWithoutRows)
            return {200, TJson{{"total", 0}}.dump()};
        return {200, TJson{{"rows", Page}, {"total", Matching.size()}}.dump()};
    }
    const long long Offset = P.count("offset") ? std::stoll(P["offset"]) : 0;
    const long long Limit = P.count("limit") ? std::stoll(P["limit"]) : 1000;
    if (Limit < 1 || Limit > 1000)
        return Refuse(-1100, "Illegal characters found in parameter 'limit'");
    for (long long I = Offset; I < static_cast<long long>(Matching.size()) && I < Offset + Limit; ++I)
        Page.push_back(*Matching[I]);
    return {200, Page.dump()};
}
