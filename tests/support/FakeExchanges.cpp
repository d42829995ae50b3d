#include "support/FakeExchanges.h"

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
        return {200, R"({"serverTime":1514768400000})"};
    if (R.Method != "GET" || R.Path != "/api/v3/myTrades")
        return Refuse(404, -1, "Unknown endpoint");
    if (R.Header("X-MBX-APIKEY") != fKey)
        return Refuse(401, -2014, "API-key format invalid.");
    const size_t Question = R.Target.find('?');
    const std::string Query = Question == std::string::npos ? "" : R.Target.substr(Question + 1);
    const size_t SignatureAt = Query.rfind("&signature=");
    if (SignatureAt == std::string::npos)
        return Refuse(400, -1102, "Mandatory parameter 'signature' was not sent.");
    const std::string Signed = Query.substr(0, SignatureAt);
    if (HmacSha256Hex(fSecret, Signed) != Query.substr(SignatureAt + 11))
        return Refuse(400, -1022, "Signature for this request is not valid.");
    const auto Params = SplitForm(Signed);
    std::vector<std::string> Names;
    for (const auto& [Name, Value] : Params)
        Names.push_back(Name);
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
        O["descr"] = TJson{{"pair", "ETHEUR"}, {"type", I % 3 == 0 ? "sell" : "buy"}, {"ordertype", "limit"}};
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
    if (R.Method != "POST" || R.Path != "/0/private/ClosedOrders")
        return Refuse("EGeneral:Unknown method");
    if (R.Header("Content-Type") != "application/x-www-form-urlencoded")
        return Refuse("EGeneral:Invalid arguments");
    if (R.Header("API-Key") != fKey)
        return Refuse("EAPI:Invalid key");
    const auto Form = SplitForm(R.Body);
    std::vector<std::string> Names;
    for (const auto& [Name, Value] : Form)
        Names.push_back(Name);
    if (Names != std::vector<std::string>{"nonce", "trades", "start", "ofs"})
        return Refuse("EGeneral:Invalid arguments");
    const long long Nonce = std::stoll(Form[0].second);
    if (Nonce <= fLastNonce)
        return Refuse("EAPI:Invalid nonce");
    fLastNonce = Nonce;
    if (KrakenSignature(fSecret, R.Path, Form[0].second, R.Body) != R.Header("API-Sign"))
        return Refuse("EAPI:Invalid signature");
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
