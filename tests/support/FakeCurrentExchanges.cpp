#include "support/FakeCurrentExchanges.h"

#include "support/FakeExchanges.h"

#include <QByteArray>
#include <QDateTime>
#include <QUrl>
#include <algorithm>
#include <map>
#include <memory>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

using TJson = nlohmann::ordered_json;

namespace {

std::string Query(const TRecordedRequest& R) {
    const size_t Q = R.Target.find('?');
    return Q == std::string::npos ? std::string() : R.Target.substr(Q + 1);
}

std::string Decoded(const std::string& Text) {
    return QUrl::fromPercentEncoding(QByteArray::fromStdString(Text)).toStdString();
}

std::string Param(const std::vector<std::pair<std::string, std::string>>& Params, const std::string& Name) {
    for (const auto& [N, V] : Params)
        if (N == Name)
            return Decoded(V);
    return {};
}

QByteArray FromBase64Url(const std::string& Text) {
    return QByteArray::fromBase64(QByteArray::fromStdString(Text),
                                  QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

long long NowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

std::string IsoMs(long long Ms) {
    return QDateTime::fromMSecsSinceEpoch(Ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

} // namespace

std::string FakeBalanceTotal(const TFakeBalance& B) {
    char Text[64];
    std::snprintf(Text, sizeof Text, "%.10Lf", std::stold(B.Amount) + std::stold(B.Held));
    std::string T = Text;
    while (T.back() == '0')
        T.pop_back();
    if (T.back() == '.')
        T.pop_back();
    return T;
}

long long RecentFillsMs() {
    return (QDateTime::currentMSecsSinceEpoch() - 20 * 86400000LL) / 1000 * 1000 + 123;
}

std::vector<TFakeFill> MakeFakeFills(int Count, long long FirstId, long long FirstMs, const std::string& Base,
                                     const std::string& Quote) {
    std::vector<TFakeFill> Out;
    for (int I = 0; I < Count; ++I) {
        TFakeFill F;
        F.Id = FirstId + I;
        F.Ms = FirstMs + I * 1000LL;
        F.Base = Base;
        F.Quote = Quote;
        F.Buy = I % 2 == 0;
        F.Qty = "0.0" + std::to_string(I % 7 + 1);
        F.Price = std::to_string(100 + I % 50) + ".5";
        F.Fee = "0.002";
        F.FeeCurrency = I % 3 == 0 ? Base : Quote;
        Out.push_back(F);
    }
    return Out;
}

std::string HmacBase64(const char* Digest, const std::string& Key, const std::string& Data) {
    return HmacBytes(Digest, Key, Data).toBase64().toStdString();
}

TTestEcKey NewEcP256Key() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> Key(EVP_EC_gen("P-256"), EVP_PKEY_free);
    TTestEcKey Out;
    auto Write = [&](bool Private) {
        std::unique_ptr<BIO, decltype(&BIO_free)> Bio(BIO_new(BIO_s_mem()), BIO_free);
        if (Private)
            PEM_write_bio_PrivateKey_traditional(Bio.get(), Key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        else
            PEM_write_bio_PUBKEY(Bio.get(), Key.get());
        char* Data = nullptr;
        const long Len = BIO_get_mem_data(Bio.get(), &Data);
        return std::string(Data, static_cast<size_t>(Len));
    };
    Out.PrivatePem = Write(true);
    Out.PublicPem = Write(false);
    return Out;
}

TTestEdKey NewEd25519Key() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            EVP_PKEY_free);
    unsigned char Seed[32], Public[32];
    size_t SeedLength = 32, PublicLength = 32;
    EVP_PKEY_get_raw_private_key(Key.get(), Seed, &SeedLength);
    EVP_PKEY_get_raw_public_key(Key.get(), Public, &PublicLength);
    std::unique_ptr<BIO, decltype(&BIO_free)> Bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PUBKEY(Bio.get(), Key.get());
    char* Data = nullptr;
    const long Len = BIO_get_mem_data(Bio.get(), &Data);
    const QByteArray Secret = QByteArray(reinterpret_cast<const char*>(Seed), 32) +
                              QByteArray(reinterpret_cast<const char*>(Public), 32);
    return {Secret.toBase64().toStdString(), std::string(Data, static_cast<size_t>(Len))};
}

std::string NewEd25519KeyPem() {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> Key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"),
                                                            EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> Bio(BIO_new(BIO_s_mem()), BIO_free);
    PEM_write_bio_PrivateKey(Bio.get(), Key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    char* Data = nullptr;
    const long Len = BIO_get_mem_data(Bio.get(), &Data);
    return std::string(Data, static_cast<size_t>(Len));
}

TFakeCurrentExchange::TFakeCurrentExchange() {
    Server.OnRequest([this](const TRecordedRequest& R) {
        std::lock_guard Lock(fMutex);
        if (const auto Once = fOnce.find(++fRequests); Once != fOnce.end()) {
            TFakeReply Reply = Once->second;
            fOnce.erase(Once);
            return Reply;
        }
        if (fFailAfter >= 0 && fPages >= fFailAfter)
            return TFakeReply{503, "maintenance", "text/plain"};
        return Handle(R);
    });
}

void TFakeCurrentExchange::AnswerOnce(int Request, TFakeReply Reply) {
    std::lock_guard Lock(fMutex);
    fOnce[fRequests + Request] = std::move(Reply);
}

std::string TFakeCurrentExchange::HostAndPort() const {
    const QUrl Url(BaseURL());
    return Url.host().toStdString() + ":" + std::to_string(Url.port());
}

void TFakeCurrentExchange::AddMovements(const std::vector<TFakeMovement>& Movements) {
    std::lock_guard Lock(fMutex);
    fMovements.insert(fMovements.end(), Movements.begin(), Movements.end());
    std::stable_sort(fMovements.begin(), fMovements.end(),
                     [](const TFakeMovement& A, const TFakeMovement& B) { return A.Ms < B.Ms; });
}

void TFakeCurrentExchange::AddFills(const std::vector<TFakeFill>& Fills) {
    std::lock_guard Lock(fMutex);
    fFills.insert(fFills.end(), Fills.begin(), Fills.end());
    std::stable_sort(fFills.begin(), fFills.end(),
                     [](const TFakeFill& A, const TFakeFill& B) { return A.Ms < B.Ms; });
}

std::vector<std::string> TFakeCurrentExchange::Violations() const {
    std::lock_guard Lock(fMutex);
    return fViolations;
}

void TFakeCurrentExchange::FailAfterPages(int Count) {
    std::lock_guard Lock(fMutex);
    fFailAfter = Count;
}

int TFakeCurrentExchange::Pages() const {
    std::lock_guard Lock(fMutex);
    return fPages;
}

TFakeReply TFakeCurrentExchange::Refuse(const TRecordedRequest& R, const std::string& Why, TFakeReply Reply) {
    fViolations.push_back(Why + " (" + R.Method + " " + R.Target + ")");
    return Reply;
}

// --- Coinbase ---------------------------------------------------------------------------------------

TFakeCoinbase::TFakeCoinbase(std::string KeyName, std::string PublicKeyPem, int PageSize)
    : fName(std::move(KeyName)), fPublicPem(std::move(PublicKeyPem)), fPageSize(PageSize) {}

TFakeCoinbase::~TFakeCoinbase() = default;

bool TFakeCoinbase::VerifyToken(const std::string& Token, const std::string& Path, std::string& Why) {
    const size_t Dot1 = Token.find('.');
    const size_t Dot2 = Token.find('.', Dot1 + 1);
    if (Dot1 == std::string::npos || Dot2 == std::string::npos) {
        Why = "not a JWT";
        return false;
    }
    const TJson Header = TJson::parse(FromBase64Url(Token.substr(0, Dot1)).toStdString(), nullptr, false);
    const TJson Claims =
        TJson::parse(FromBase64Url(Token.substr(Dot1 + 1, Dot2 - Dot1 - 1)).toStdString(), nullptr, false);
    const QByteArray Signature = FromBase64Url(Token.substr(Dot2 + 1));
    const long long Now = NowMs() / 1000;
    const std::string Uri = "GET " + HostAndPort() + Path;
    std::unique_ptr<BIO, decltype(&BIO_free)> Bio(
        BIO_new_mem_buf(fPublicPem.data(), static_cast<int>(fPublicPem.size())), BIO_free);
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> Key(
        PEM_read_bio_PUBKEY(Bio.get(), nullptr, nullptr, nullptr), EVP_PKEY_free);
    // EdDSA for an Ed25519 key, ES256 for an EC key, as the CDP documentation signs them.
    const bool EdDSA = Key && EVP_PKEY_get_base_id(Key.get()) == EVP_PKEY_ED25519;
    if (!Header.is_object() || Header.value("alg", "") != (EdDSA ? "EdDSA" : "ES256") ||
        Header.value("kid", "") != fName || Header.value("typ", "") != "JWT" ||
        Header.value("nonce", "").size() < 16) {
        Why = "JWT header " + Header.dump();
        return false;
    }
    if (!fNonces.insert(Header["nonce"].get<std::string>()).second) {
        Why = "nonce used twice";
        return false;
    }
    if (!Claims.is_object() || Claims.value("sub", "") != fName || Claims.value("iss", "") != "cdp" ||
        Claims.value("uri", "") != Uri || !Claims["nbf"].is_number_integer() ||
        !Claims["exp"].is_number_integer() ||
        Claims["exp"].get<long long>() != Claims["nbf"].get<long long>() + 120 ||
        Claims["nbf"].get<long long>() > Now + 5 || Claims["exp"].get<long long>() <= Now) {
        Why = "JWT claims " + Claims.dump();
        return false;
    }
    if (Signature.size() != 64) {
        Why = "signature is not 64 bytes";
        return false;
    }
    const std::string Signed = Token.substr(0, Dot2);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (EdDSA) {
        const bool Ok =
            EVP_DigestVerifyInit(Ctx.get(), nullptr, nullptr, nullptr, Key.get()) == 1 &&
            EVP_DigestVerify(Ctx.get(), reinterpret_cast<const unsigned char*>(Signature.constData()), 64,
                             reinterpret_cast<const unsigned char*>(Signed.data()), Signed.size()) == 1;
        if (!Ok)
            Why = "EdDSA signature does not verify";
        return Ok;
    }
    // r||s back to DER for OpenSSL's verification with the public key.
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> Sig(ECDSA_SIG_new(), ECDSA_SIG_free);
    const auto* Bytes = reinterpret_cast<const unsigned char*>(Signature.constData());
    ECDSA_SIG_set0(Sig.get(), BN_bin2bn(Bytes, 32, nullptr), BN_bin2bn(Bytes + 32, 32, nullptr));
    unsigned char* Der = nullptr;
    const int DerLen = i2d_ECDSA_SIG(Sig.get(), &Der);
    const bool Ok =
        Key && EVP_DigestVerifyInit(Ctx.get(), nullptr, EVP_sha256(), nullptr, Key.get()) == 1 &&
        EVP_DigestVerify(Ctx.get(), Der, static_cast<size_t>(DerLen),
                         reinterpret_cast<const unsigned char*>(Signed.data()), Signed.size()) == 1;
    OPENSSL_free(Der);
    if (!Ok)
        Why = "ES256 signature does not verify";
    return Ok;
}

void TFakeCoinbase::AddTransaction(const std::string& Currency, const TJson& Tx) {
    std::lock_guard Lock(fMutex);
    fTransactions[Currency].push_back(Tx);
}

namespace {
TJson CoinbaseMoney(double Amount, const std::string& Currency) {
    return {{"amount", QString::number(Amount, 'f', 8).toStdString()}, {"currency", Currency}};
}
} // namespace

TFakeReply TFakeCoinbase::AppApi(const TRecordedRequest& R) {
    const auto Params = SplitForm(Query(R));
    const std::string LimitText = Param(Params, "limit");
    const int Limit = LimitText.empty() ? 25 : std::stoi(LimitText);
    const std::string After = Param(Params, "starting_after");
    // Accounts: one per currency of the movements and transactions, as the app opens them.
    std::map<std::string, std::vector<TJson>> Txs = fTransactions;
    for (const TFakeMovement& M : fMovements) {
        const std::string Status = M.Status == "done"        ? "completed"
                                   : M.Status == "pending"   ? "pending"
                                   : M.Status == "cancelled" ? "canceled"
                                                             : "failed";
        const double Amount = std::stod(M.Amount), Fee = std::stod(M.Fee);
        TJson Tx{{"id", "tx-" + M.Id},
                 {"type", M.Deposit ? "receive" : "send"},
                 {"status", Status},
                 {"amount", CoinbaseMoney(M.Deposit ? Amount : -(Amount + Fee), M.Coin)},
                 {"native_amount", CoinbaseMoney(0, "EUR")},
                 {"created_at", IsoMs(M.Ms / 1000 * 1000).substr(0, 19) + "Z"},
                 {"resource", "transaction"}};
        if (!M.Deposit)
            Tx["network"] = {{"status", "confirmed"},
                             {"transaction_fee", CoinbaseMoney(Fee, M.Coin)},
                             {"transaction_amount", CoinbaseMoney(Amount, M.Coin)}};
        Txs[M.Coin].push_back(Tx);
    }
    auto Page = [&](const std::vector<TJson>& Items, const std::string& Key) {
        if (Limit < 1 || Limit > (Key == "account" ? 300 : 100))
            return TFakeReply{400,
                              R"({"errors":[{"id":"invalid_request","message":"limit is out of range"}]})"};
        size_t From = 0;
        if (!After.empty())
            while (From < Items.size() && Items[From]["id"] != After)
                ++From;
        if (!After.empty())
            ++From;
        TJson Data = TJson::array();
        for (size_t I = From; I < Items.size() && Data.size() < static_cast<size_t>(Limit); ++I)
            Data.push_back(Items[I]);
        const bool More = From + Data.size() < Items.size();
        TJson Pagination{
            {"limit", Limit},
            {"order", "desc"},
            {"starting_after", After.empty() ? TJson(nullptr) : TJson(After)},
            {"ending_before", nullptr},
            {"previous_uri", nullptr},
            {"next_uri", More ? TJson(R.Path + "?starting_after=" + Data.back()["id"].get<std::string>())
                              : TJson(nullptr)},
            {"next_starting_after", More ? Data.back()["id"] : TJson(nullptr)}};
        return TFakeReply{200, TJson{{"pagination", Pagination}, {"data", Data}}.dump()};
    };
    if (R.Path == "/v2/accounts") {
        if (RefuseBalances)
            return TFakeReply{403, R"({"errors":[{"id":"authorization_error","message":"Forbidden"}]})"};
        // An account's balance is all it holds.
        std::map<std::string, long double> Held;
        for (const TFakeBalance& B : Balances) {
            Txs[B.Coin];
            Held[B.Coin] += std::stold(FakeBalanceTotal(B));
        }
        std::vector<TJson> Accounts;
        for (const auto& [Currency, List] : Txs)
            Accounts.push_back({{"id", "acct-" + Currency},
                                {"name", Currency + " Wallet"},
                                {"primary", false},
                                {"type", Currency == "EUR" || Currency == "USD" ? "fiat" : "wallet"},
                                {"currency", {{"code", Currency}, {"name", Currency}}},
                                {"balance", CoinbaseMoney(static_cast<double>(Held[Currency]), Currency)},
                                {"resource", "account"}});
        return Page(Accounts, "account");
    }
    const std::string Prefix = "/v2/accounts/acct-", Suffix = "/transactions";
    if (R.Path.rfind(Prefix, 0) != 0 || R.Path.size() <= Prefix.size() + Suffix.size() ||
        R.Path.compare(R.Path.size() - Suffix.size(), Suffix.size(), Suffix) != 0)
        return Refuse(R, "unknown endpoint",
                      {404, R"({"errors":[{"id":"not_found","message":"Not found"}]})"});
    const std::string Currency = R.Path.substr(Prefix.size(), R.Path.size() - Prefix.size() - Suffix.size());
    std::vector<TJson> List = Txs[Currency];
    // Newest first, as the documentation's default order is.
    std::stable_sort(List.begin(), List.end(), [](const TJson& A, const TJson& B) {
        return A["created_at"].get<std::string>() > B["created_at"].get<std::string>();
    });
    return Page(List, "transaction");
}

TFakeReply TFakeCoinbase::Handle(const TRecordedRequest& R) {
    const TFakeReply Unauthorized{
        401, R"({"error":"UNAUTHORIZED","code":16,"message":"Unauthorized","details":[]})"};
    const bool App = R.Path.rfind("/v2/accounts", 0) == 0;
    if (R.Method != "GET" || (R.Path != "/api/v3/brokerage/orders/historical/fills" && !App))
        return Refuse(R, "unknown endpoint",
                      {404, R"({"error":"NOT_FOUND","code":5,"message":"Not Found"})"});
    const std::string Auth = R.Header("Authorization");
    std::string Why;
    if (Auth.rfind("Bearer ", 0) != 0 || !VerifyToken(Auth.substr(7), R.Path, Why))
        return Refuse(R, "Coinbase: " + Why, Unauthorized);
    if (App)
        return AppApi(R);
    const auto Params = SplitForm(Query(R));
    long long From = 0;
    const std::string Start = Param(Params, "start_sequence_timestamp");
    if (!Start.empty())
        From = QDateTime::fromString(QString::fromStdString(Start), Qt::ISODateWithMs).toMSecsSinceEpoch();
    const std::string Cursor = Param(Params, "cursor");
    // Newest first; the cursor is the count of fills already given, written so that it needs encoding.
    size_t Skip =
        Cursor.empty() ? 0 : std::stoul(FromBase64Url(Cursor.substr(0, Cursor.find('='))).toStdString());
    std::vector<const TFakeFill*> Matching;
    for (auto It = fFills.rbegin(); It != fFills.rend(); ++It)
        if (It->Ms >= From)
            Matching.push_back(&*It);
    TJson Fills = TJson::array();
    for (size_t I = Skip; I < Matching.size() && Fills.size() < static_cast<size_t>(fPageSize); ++I) {
        const TFakeFill& F = *Matching[I];
        const bool InQuote = F.Id % 5 == 0; // some orders were placed in quote units
        const double Size = std::stod(F.Qty) * (InQuote ? std::stod(F.Price) : 1.0);
        // "REVERSAL:3": a row adjusting fill 3, with that fill's trade_id and an entry_id of its own.
        const std::string Type = F.OrderType.empty() ? "FILL" : F.OrderType.substr(0, F.OrderType.find(':'));
        const std::string TradeOf = F.OrderType.find(':') == std::string::npos
                                        ? std::to_string(F.Id)
                                        : F.OrderType.substr(F.OrderType.find(':') + 1);
        Fills.push_back({{"entry_id", "e" + std::to_string(F.Id)},
                         {"trade_id", "t-" + TradeOf},
                         {"order_id", "o-" + TradeOf},
                         {"trade_time", IsoMs(F.Ms)},
                         {"trade_type", Type},
                         {"price", F.Price},
                         {"size", InQuote ? QString::number(Size, 'f', 8).toStdString() : F.Qty},
                         {"commission", F.Fee},
                         {"product_id", F.Base + "-" + F.Quote},
                         {"sequence_timestamp", IsoMs(F.Ms)},
                         {"liquidity_indicator", "TAKER"},
                         {"size_in_quote", InQuote},
                         {"user_id", "u"},
                         {"side", F.Buy ? "BUY" : "SELL"}});
    }
    Skip += Fills.size();
    ++fPages;
    const std::string Next =
        Skip < Matching.size()
            ? QByteArray::fromStdString(std::to_string(Skip)).toBase64().toStdString() + "+/="
            : "";
    return {200, TJson{{"fills", Fills}, {"cursor", Next}}.dump()};
}

// --- KuCoin ------------------------------------------------------------------------------------------

TFakeKuCoinHf::TFakeKuCoinHf(std::string Key, std::string Secret, std::string Passphrase)
    : fKey(std::move(Key)), fSecret(std::move(Secret)), fPassphrase(std::move(Passphrase)) {}

TFakeReply TFakeKuCoinHf::Movements(const TRecordedRequest& R) {
    const auto Params = SplitForm(Query(R));
    auto Error = [&](const std::string& Msg) {
        return Refuse(R, "KuCoin: " + Msg, {400, TJson{{"code", "400100"}, {"msg", Msg}}.dump()});
    };
    const std::string StartAt = Param(Params, "startAt"), EndAt = Param(Params, "endAt");
    const long long Start = StartAt.empty() ? 0 : std::stoll(StartAt);
    const long long End = EndAt.empty() ? NowMs() : std::stoll(EndAt);
    if (MovementWindowDays > 0 && End - Start > MovementWindowDays * 86400000LL)
        return Error("The time range between startAt and endAt cannot exceed 7 days");
    const int Page = std::max(1, std::atoi(Param(Params, "currentPage").c_str()));
    const std::string SizeText = Param(Params, "pageSize");
    const int Size = SizeText.empty() ? 50 : std::atoi(SizeText.c_str());
    if (Size < 10 || Size > 500)
        return Error("pageSize should be between 10 and 500");
    const bool Deposits = R.Path == "/api/v1/deposits";
    std::vector<const TFakeMovement*> Matching; // newest first
    for (auto It = fMovements.rbegin(); It != fMovements.rend(); ++It)
        if (It->Deposit == Deposits && It->Ms >= Start && It->Ms <= End)
            Matching.push_back(&*It);
    TJson Items = TJson::array();
    for (size_t I = static_cast<size_t>(Page - 1) * Size;
         I < Matching.size() && I < static_cast<size_t>(Page) * Size; ++I) {
        const TFakeMovement& M = *Matching[I];
        const std::string Status = M.Status == "done"      ? "SUCCESS"
                                   : M.Status == "pending" ? (Deposits ? "PROCESSING" : "WALLET_PROCESSING")
                                                           : "FAILURE";
        TJson Item{{"currency", M.Coin}, {"chain", "eth"},    {"status", Status},   {"address", "0x1"},
                   {"memo", ""},         {"isInner", false},  {"amount", M.Amount}, {"fee", M.Fee},
                   {"walletTxId", M.Id}, {"createdAt", M.Ms}, {"updatedAt", M.Ms},  {"remark", ""}};
        if (!Deposits)
            Item["id"] = M.Id;
        Items.push_back(Item);
    }
    const size_t Pages = (Matching.size() + Size - 1) / Size;
    std::vector<std::pair<std::string, std::string>> Headers;
    if (PoolHeaders) {
        fPoolUsed = fPoolUsed % 2000 + 5; // 5, 10, ..., 2000, then refilled
        Headers = {{"gw-ratelimit-limit", "2000"},
                   {"gw-ratelimit-remaining", std::to_string(2000 - fPoolUsed)},
                   {"gw-ratelimit-reset", "12345"}};
    }
    return {200,
            TJson{{"code", "200000"},
                  {"data",
                   {{"currentPage", Page},
                    {"pageSize", Size},
                    {"totalNum", Matching.size()},
                    {"totalPage", Pages},
                    {"items", Items}}}}
                .dump(),
            "application/json; charset=utf-8", false, Headers};
}

TFakeReply TFakeKuCoinHf::Accounts(const TRecordedRequest& R) {
    if (RefuseBalances)
        return {403, R"({"code":"400007","msg":"Access denied, require more permission."})"};
    if (R.Path == "/api/v1/accounts") {
        TJson Data = TJson::array();
        for (const TFakeBalance& B : Balances)
            if (B.Wallet != "earn")
                Data.push_back({{"id", "acc-" + B.Wallet + "-" + B.Coin},
                                {"currency", B.Coin},
                                {"type", B.Wallet},
                                {"balance", FakeBalanceTotal(B)},
                                {"available", B.Amount},
                                {"holds", B.Held}});
        return {200, TJson{{"code", "200000"}, {"data", Data}}.dump()};
    }
    // Earn's holdings, two a page: the documentation pages them without saying how many a page holds
    // by default.
    const auto Params = SplitForm(Query(R));
    const int Page = std::stoi("0" + Param(Params, "currentPage"));
    const int Size = std::min(2, std::stoi("0" + Param(Params, "pageSize")));
    std::vector<TJson> All;
    for (const TFakeBalance& B : Balances)
        if (B.Wallet == "earn")
            All.push_back({{"orderId", std::to_string(All.size() + 1)},
                           {"productId", "1"},
                           {"productCategory", "STAKING"},
                           {"productType", "DEMAND"},
                           {"currency", B.Coin},
                           {"incomeCurrency", B.Coin},
                           {"returnRate", "0.09"},
                           {"holdAmount", B.Amount},
                           {"redeemedAmount", "0"},
                           {"redeemingAmount", "0"},
                           {"lockStartTime", 1641571200000LL},
                           {"lockEndTime", nullptr},
                           {"purchaseTime", 1715855036000LL},
                           {"redeemPeriod", 0},
                           {"status", "LOCKED"},
                           {"earlyRedeemSupported", 0}});
    if (Page < 1 || Size < 1)
        return Refuse(R, "KuCoin: earn paging", {400, R"({"code":"400100","msg":"Parameter error"})"});
    TJson Items = TJson::array();
    for (size_t I = static_cast<size_t>((Page - 1) * Size);
         I < All.size() && Items.size() < static_cast<size_t>(Size); ++I)
        Items.push_back(All[I]);
    const int Pages = static_cast<int>((All.size() + Size - 1) / Size);
    return {200, TJson{{"code", "200000"},
                       {"data",
                        {{"totalNum", All.size()},
                         {"items", Items},
                         {"currentPage", Page},
                         {"pageSize", Size},
                         {"totalPage", Pages}}}}
                     .dump()};
}

TFakeReply TFakeKuCoinHf::Handle(const TRecordedRequest& R) {
    auto Error = [&](int Status, const std::string& Code, const std::string& Msg) {
        return Refuse(R, "KuCoin: " + Msg, {Status, TJson{{"code", Code}, {"msg", Msg}}.dump()});
    };
    const bool Movement = R.Path == "/api/v1/deposits" || R.Path == "/api/v1/withdrawals";
    const bool Holdings = R.Path == "/api/v1/accounts" || R.Path == "/api/v1/earn/hold-assets";
    if (R.Method != "GET" || (R.Path != "/api/v1/hf/fills" && !Movement && !Holdings))
        return Error(404, "404000", "Url Not Found");
    if (R.Header("KC-API-KEY") != fKey)
        return Error(401, "400003", "KC-API-KEY not exists");
    if (R.Header("KC-API-KEY-VERSION") != "2")
        return Error(401, "400004", "Invalid KC-API-KEY-VERSION");
    const std::string Timestamp = R.Header("KC-API-TIMESTAMP");
    if (Timestamp.empty() || std::llabs(std::stoll(Timestamp) - NowMs()) > 5000)
        return Error(401, "400002", "KC-API-TIMESTAMP Invalid");
    if (R.Header("KC-API-SIGN") != HmacBase64("SHA256", fSecret, Timestamp + "GET" + R.Target))
        return Error(401, "400005", "Invalid KC-API-SIGN");
    if (R.Header("KC-API-PASSPHRASE") != HmacBase64("SHA256", fSecret, fPassphrase))
        return Error(401, "400004", "Invalid KC-API-PASSPHRASE");
    if (Movement)
        return Movements(R);
    if (Holdings)
        return Accounts(R);
    const auto Params = SplitForm(Query(R));
    const std::string Symbol = Param(Params, "symbol");
    const int Limit = std::stoi("0" + Param(Params, "limit"));
    if (Limit < 1 || Limit > 100)
        return Error(400, "400100", "limit should be between 1 and 100");
    const std::string LastId = Param(Params, "lastId");
    // A window of at most seven days: without startAt and endAt the last seven days, with one of them
    // the seven days from or to it. Fills are kept for three months.
    constexpr long long Week = 7 * 86400000LL;
    const std::string StartAt = Param(Params, "startAt"), EndAt = Param(Params, "endAt");
    long long End =
        EndAt.empty() ? (StartAt.empty() ? NowMs() : std::stoll(StartAt) + Week) : std::stoll(EndAt);
    long long Start = StartAt.empty() ? End - Week : std::stoll(StartAt);
    if (End - Start > Week)
        return Error(400, "400100", "The time range between startAt and endAt cannot exceed 7 days");
    Start = std::max(Start, NowMs() - 90 * 86400000LL);
    bool Known = false;
    for (const TFakeFill& F : fFills)
        Known = Known || F.Base + "-" + F.Quote == Symbol;
    if (!Known)
        return Error(400, "400100", "Unsupported trading pair.");
    TJson Items = TJson::array();
    long long Last = 0;
    for (auto It = fFills.rbegin(); It != fFills.rend() && static_cast<int>(Items.size()) < Limit; ++It) {
        const TFakeFill& F = *It;
        if (F.Base + "-" + F.Quote != Symbol || (!LastId.empty() && F.Id >= std::stoll(LastId)) ||
            F.Ms < Start || F.Ms > End)
            continue;
        Items.push_back({{"id", F.Id},
                         {"symbol", Symbol},
                         {"tradeId", 900000000000LL + F.Id},
                         {"orderId", "o" + std::to_string(F.Id)},
                         {"counterOrderId", "c"},
                         {"side", F.Buy ? "buy" : "sell"},
                         {"liquidity", "taker"},
                         {"forceTaker", false},
                         {"price", F.Price},
                         {"size", F.Qty},
                         {"funds", "0"},
                         {"fee", F.Fee},
                         {"feeRate", "0.001"},
                         {"feeCurrency", F.FeeCurrency},
                         {"stop", ""},
                         {"tradeType", "TRADE"},
                         {"type", "limit"},
                         {"createdAt", F.Ms}});
        Last = F.Id;
    }
    ++fPages;
    return {200, TJson{{"code", "200000"}, {"data", {{"items", Items}, {"lastId", Last}}}}.dump()};
}

// --- Poloniex ----------------------------------------------------------------------------------------

TFakePoloniex::TFakePoloniex(std::string Key, std::string Secret)
    : fKey(std::move(Key)), fSecret(std::move(Secret)) {}

TFakeReply TFakePoloniex::Activity(const std::vector<std::pair<std::string, std::string>>& Params) {
    // start and end in Unix seconds, both included; deposits and withdrawals in one answer.
    const long long Start = std::stoll("0" + Param(Params, "start")) * 1000;
    const long long End = std::stoll("0" + Param(Params, "end")) * 1000 + 999;
    if (MovementWindowDays > 0 && End - Start > MovementWindowDays * 86400000LL)
        return {400, TJson{{"code", 400}, {"message", "time range too long"}}.dump()};
    TJson Deposits = TJson::array(), Withdrawals = TJson::array();
    for (const TFakeMovement& M : fMovements) {
        if (M.Ms < Start || M.Ms > End)
            continue;
        const std::string Status = M.Status == "done"      ? (M.Deposit ? "COMPLETED" : "COMPLETE: tx" + M.Id)
                                   : M.Status == "pending" ? "PENDING"
                                   : M.Status == "cancelled" ? "CANCELED"
                                                             : "FAILED";
        if (M.Deposit)
            Deposits.push_back({{"depositNumber", std::stoll(M.Id)},
                                {"currency", M.Coin},
                                {"address", "addr"},
                                {"amount", M.Amount},
                                {"confirmations", 6},
                                {"txid", "tx" + M.Id},
                                {"timestamp", M.Ms / 1000},
                                {"status", Status}});
        else
            Withdrawals.push_back({{"withdrawalRequestsId", std::stoll(M.Id)},
                                   {"currency", M.Coin},
                                   {"address", "addr"},
                                   {"amount", M.Amount},
                                   {"fee", M.Fee},
                                   {"timestamp", M.Ms / 1000},
                                   {"status", Status},
                                   {"txid", "tx" + M.Id},
                                   {"ipAddress", "127.0.0.1"},
                                   {"paymentID", nullptr}});
    }
    return {200, TJson{{"deposits", Deposits}, {"withdrawals", Withdrawals}}.dump()};
}

TFakeReply TFakePoloniex::Handle(const TRecordedRequest& R) {
    auto Error = [&](int Status, int Code, const std::string& Msg) {
        return Refuse(R, "Poloniex: " + Msg, {Status, TJson{{"code", Code}, {"message", Msg}}.dump()});
    };
    if (R.Method != "GET" ||
        (R.Path != "/trades" && R.Path != "/wallets/activity" && R.Path != "/accounts/balances"))
        return Error(404, 404, "Not Found");
    if (R.Header("key") != fKey)
        return Error(401, 401, "Invalid apiKey");
    const std::string Timestamp = R.Header("signTimestamp");
    auto Params = SplitForm(Query(R));
    std::map<std::string, std::string> Sorted;
    for (const auto& [Name, Value] : Params)
        Sorted[Name] = Value;
    Sorted["signTimestamp"] = Timestamp;
    std::string Joined;
    for (const auto& [Name, Value] : Sorted)
        Joined += (Joined.empty() ? "" : "&") + Name + "=" + Value;
    if (R.Header("signature") != HmacBase64("SHA256", fSecret, "GET\n" + R.Path + "\n" + Joined))
        return Error(401, 401, "Signature verification failed");
    if (R.Path == "/wallets/activity")
        return Activity(Params);
    if (R.Path == "/accounts/balances") {
        if (RefuseBalances)
            return {403, TJson{{"code", 403}, {"message", "Permission denied"}}.dump()};
        // Only the spot account exists; without accountType every kind would be listed.
        if (Param(Params, "accountType") != "SPOT")
            return Error(400, 400, "accountType");
        TJson List = TJson::array();
        int Id = 60000;
        for (const TFakeBalance& B : Balances)
            List.push_back({{"currencyId", std::to_string(++Id)},
                            {"currency", B.Coin},
                            {"available", B.Amount},
                            {"hold", B.Held}});
        return {200,
                TJson::array({{{"accountId", "123"}, {"accountType", "SPOT"}, {"balances", List}}}).dump()};
    }
    const long long Start = std::stoll("0" + Param(Params, "startTime"));
    const long long End = std::stoll("0" + Param(Params, "endTime"));
    const int Limit = std::stoi("0" + Param(Params, "limit"));
    if (End < Start || End - Start > 180LL * 86400000)
        return Error(400, 400, "Interval between startTime and endTime cannot exceed 180 days");
    if (Limit < 1 || Limit > 1000)
        return Error(400, 400, "Max value of limit is 1000");
    const std::string From = Param(Params, "from");
    if (!From.empty() && Param(Params, "direction") != "NEXT")
        return Error(400, 400, "direction NEXT expected with from");
    TJson Trades = TJson::array();
    std::vector<TFakeFill> Order = fFills;
    if (NewestFirst)
        std::reverse(Order.begin(), Order.end());
    for (const TFakeFill& F : Order) {
        if (F.Ms < Start || F.Ms > End || (!From.empty() && F.Id <= std::stoll(From)))
            continue;
        if (static_cast<int>(Trades.size()) == Limit)
            break;
        Trades.push_back({{"id", std::to_string(F.Id)},
                          {"symbol", F.Base + "_" + F.Quote},
                          {"accountType", "SPOT"},
                          {"orderId", std::to_string(32164923987566592LL + F.Id)},
                          {"side", F.Buy ? "BUY" : "SELL"},
                          {"type", "LIMIT"},
                          {"matchRole", "TAKER"},
                          {"createTime", F.Ms},
                          {"price", F.Price},
                          {"quantity", F.Qty},
                          {"amount", "0"},
                          {"feeCurrency", F.FeeCurrency},
                          {"feeAmount", F.Fee},
                          {"pageId", std::to_string(F.Id)},
                          {"clientOrderId", ""}});
    }
    ++fPages;
    return {200, Trades.dump()};
}

// --- Bitfinex ----------------------------------------------------------------------------------------

TFakeBitfinexV2::TFakeBitfinexV2(std::string Key, std::string Secret)
    : fKey(std::move(Key)), fSecret(std::move(Secret)) {}

TFakeReply TFakeBitfinexV2::Handle(const TRecordedRequest& R) {
    auto Error = [&](int Code, const std::string& Msg) {
        return Refuse(R, "Bitfinex: " + Msg, {500, TJson::array({"error", Code, Msg}).dump()});
    };
    if (R.Method != "POST" || (R.Path != "/v2/auth/r/trades/hist" && R.Path != "/v2/auth/r/movements/hist" &&
                               R.Path != "/v2/auth/r/ledgers/hist" && R.Path != "/v2/auth/r/wallets"))
        return Error(10020, "request invalid");
    if (R.Header("bfx-apikey") != fKey)
        return Error(10100, "apikey: invalid");
    const std::string Nonce = R.Header("bfx-nonce");
    if (Nonce.empty() || std::stoll(Nonce) <= fLastNonce)
        return Error(10114, "nonce: small");
    fLastNonce = std::stoll(Nonce);
    if (R.Header("bfx-signature") != HmacHex("SHA384", fSecret, "/api" + R.Path + Nonce + R.Body))
        return Error(10100, "apikey: digest invalid");
    const TJson Body = TJson::parse(R.Body, nullptr, false);
    if (R.Path == "/v2/auth/r/wallets") {
        if (RefuseBalances)
            return {500, TJson::array({"error", 10100, "apikey: no permission"}).dump()};
        // [TYPE, CURRENCY, BALANCE, UNSETTLED_INTEREST, AVAILABLE_BALANCE, LAST_CHANGE, TRADE_DETAILS]:
        // the documentation lets AVAILABLE_BALANCE be null while it is not yet computed.
        TJson List = TJson::array();
        for (const TFakeBalance& B : Balances)
            List.push_back(TJson::array({B.Wallet, B.Coin, std::stod(FakeBalanceTotal(B)), 0,
                                         B.Held == "0" ? TJson(std::stod(B.Amount)) : TJson(nullptr), nullptr,
                                         nullptr}));
        return {200, List.dump()};
    }
    if (R.Path != "/v2/auth/r/trades/hist") {
        if (!Body.is_object() || Body.value("limit", 0) < 1 || Body.value("limit", 0) > 2500 ||
            (R.Path == "/v2/auth/r/ledgers/hist" && !Body.contains("category")))
            return Error(10020, "request invalid: " + R.Body);
        return History(R.Path, Body);
    }
    if (!Body.is_object() || Body.value("sort", 0) != 1 || Body.value("limit", 0) < 1 ||
        Body.value("limit", 0) > 2500)
        return Error(10020, "request invalid: " + R.Body);
    const long long Start = Body.value("start", 0LL);
    const int Limit = Body["limit"].get<int>();
    TJson Rows = TJson::array();
    for (const TFakeFill& F : fFills) {
        if (F.Ms < Start)
            continue;
        if (static_cast<int>(Rows.size()) == Limit)
            break;
        // Bitfinex's own codes, as its currency list maps them.
        const auto Code = [](const std::string& C) {
            static const std::map<std::string, std::string> Codes{
                {"USDT", "UST"}, {"USDC", "UDC"}, {"DASH", "DSH"}, {"IOTA", "IOT"}};
            const auto It = Codes.find(C);
            return It == Codes.end() ? C : It->second;
        };
        const std::string Base = Code(F.Base), Quote = Code(F.Quote);
        const std::string Pair =
            Base.size() == 3 && Quote.size() == 3 ? "t" + Base + Quote : "t" + Base + ":" + Quote;
        // FEE: below 0 when paid, above 0 for a rebate.
        Rows.push_back(TJson::array({F.Id, Pair, F.Ms, 7000 + F.Id, std::stod(F.Qty) * (F.Buy ? 1 : -1),
                                     std::stod(F.Price), F.OrderType.empty() ? "EXCHANGE LIMIT" : F.OrderType,
                                     std::stod(F.Price), -1, -std::stod(F.Fee), Code(F.FeeCurrency)}));
    }
    ++fPages;
    return {200, Rows.dump()};
}

void TFakeBitfinexV2::AddLedgerEntry(long long Id, const std::string& Currency, long long Ms,
                                     const std::string& Amount, int Category,
                                     const std::string& Description) {
    std::lock_guard Lock(fMutex);
    fLedger.push_back({Id, Ms, Currency, Amount, Description, Category});
    std::stable_sort(fLedger.begin(), fLedger.end(),
                     [](const TLedgerEntry& A, const TLedgerEntry& B) { return A.Ms < B.Ms; });
}

TFakeReply TFakeBitfinexV2::History(const std::string& Path, const TJson& Body) {
    const long long Start = Body.value("start", 0LL);
    const long long End = Body.value("end", 0LL) > 0 ? Body.value("end", 0LL) : NowMs();
    const int Limit = Body["limit"].get<int>();
    std::vector<std::pair<long long, TJson>> Rows; // by time, oldest first
    if (Path == "/v2/auth/r/movements/hist") {
        for (const TFakeMovement& M : fMovements) {
            // MTS_UPDATED, which start and end filter: a minute after the start once done.
            const long long Updated = M.Status == "done" ? M.Ms + 60000 : M.Ms;
            if (Updated < Start || Updated > End)
                continue;
            const std::string Status = M.Status == "done"        ? "COMPLETED"
                                       : M.Status == "pending"   ? "PENDING"
                                       : M.Status == "cancelled" ? "CANCELED"
                                                                 : "FAILED";
            const std::string Coin = M.Coin == "USDT" ? "UST" : M.Coin;
            const double Amount = std::stod(M.Amount) * (M.Deposit ? 1 : -1);
            const double Fee = -std::stod(M.Fee);
            Rows.emplace_back(Updated,
                              TJson::array({std::stoll(M.Id), Coin,    Coin,        nullptr, nullptr, M.Ms,
                                            Updated,          nullptr, nullptr,     Status,  nullptr, nullptr,
                                            Amount,           Fee,     nullptr,     nullptr, "addr",  nullptr,
                                            nullptr,          nullptr, "tx" + M.Id, ""}));
        }
    } else {
        const int Category = Body["category"].get<int>();
        for (const TLedgerEntry& L : fLedger)
            if (L.Category == Category && L.Ms >= Start && L.Ms <= End)
                Rows.emplace_back(L.Ms, TJson::array({L.Id, L.Currency, "exchange", L.Ms, nullptr,
                                                      std::stod(L.Amount), 1.0, nullptr, L.Description}));
    }
    // The newest first, as many as the limit; or the oldest first.
    if (!OldestFirst)
        std::reverse(Rows.begin(), Rows.end());
    TJson Page = TJson::array();
    for (const auto& [Ms, Row] : Rows) {
        if (static_cast<int>(Page.size()) == Limit)
            break;
        Page.push_back(Row);
    }
    ++fPages;
    return {200, Page.dump()};
}

// --- Bitstamp ----------------------------------------------------------------------------------------

TFakeBitstampV2::TFakeBitstampV2(std::string Key, std::string Secret)
    : fKey(std::move(Key)), fSecret(std::move(Secret)) {}

TFakeReply TFakeBitstampV2::Handle(const TRecordedRequest& R) {
    auto Error = [&](int Status, const std::string& Code, const std::string& Reason) {
        return Refuse(R, "Bitstamp: " + Reason,
                      {Status, TJson{{"status", "error"}, {"reason", Reason}, {"code", Code}}.dump()});
    };
    if (R.Method != "POST" ||
        (R.Path != "/api/v2/user_transactions/" && R.Path != "/api/v2/account_balances/"))
        return Error(404, "API0001", "Not found");
    if (R.Header("X-Auth") != "BITSTAMP " + fKey)
        return Error(403, "API0001", "API key not found");
    if (R.Header("X-Auth-Version") != "v2")
        return Error(403, "API0006", "Invalid version");
    const std::string Nonce = R.Header("X-Auth-Nonce");
    if (Nonce.size() != 36 || QString::fromStdString(Nonce).toLower().toStdString() != Nonce ||
        !fNonces.insert(Nonce).second)
        return Error(403, "API0004", "Invalid nonce");
    const std::string Timestamp = R.Header("X-Auth-Timestamp");
    if (Timestamp.empty() || std::llabs(std::stoll(Timestamp) - NowMs()) > 150000)
        return Error(403, "API0017", "X-Auth-Timestamp header is out of boundaries");
    const std::string Type = R.Header("Content-Type");
    const std::string ToSign = "BITSTAMP " + fKey + "POST" + HostAndPort() + R.Path + Query(R) +
                               (R.Body.empty() ? "" : Type) + Nonce + Timestamp + "v2" + R.Body;
    if (R.Header("X-Auth-Signature") != HmacSha256Hex(fSecret, ToSign))
        return Error(403, "API0005", "Invalid signature");
    if (R.Body.empty() && !Type.empty())
        return Error(403, "API0020", "Content-Type header should not be present");
    if (R.Path == "/api/v2/account_balances/") {
        if (RefuseBalances)
            return {403, R"({"status":"error","reason":"No permission found","code":"API0003"})"};
        TJson List = TJson::array();
        for (const TFakeBalance& B : Balances)
            List.push_back({{"currency", QString::fromStdString(B.Coin).toLower().toStdString()},
                            {"total", FakeBalanceTotal(B)},
                            {"available", B.Amount},
                            {"reserved", B.Held}});
        return {200, List.dump()};
    }
    const auto Form = SplitForm(R.Body);
    const int Offset = std::stoi("0" + Param(Form, "offset"));
    const std::string SinceId = Param(Form, "since_id");
    const int Limit = std::stoi("0" + Param(Form, "limit"));
    if (Limit < 1 || Limit > 1000 || Param(Form, "sort") != "asc")
        return Error(400, "API0008", "Invalid limit or sort");
    if (Offset > 200000)
        return Error(400, "API0008", "Offset must be at most 200000");
    size_t First = static_cast<size_t>(Offset);
    if (!SinceId.empty()) {
        // Whether since_id itself comes back is not documented: the fake answers both ways.
        First = 0;
        while (First < fFills.size() && (SinceInclusive ? fFills[First].Id < std::stoll(SinceId)
                                                        : fFills[First].Id <= std::stoll(SinceId)))
            ++First;
    }
    TJson Txs = TJson::array();
    for (size_t I = First; I < fFills.size() && static_cast<int>(Txs.size()) < Limit; ++I) {
        const TFakeFill& F = fFills[I];
        std::string Base = QString::fromStdString(F.Base).toLower().toStdString();
        std::string Quote = QString::fromStdString(F.Quote).toLower().toStdString();
        const double Qty = std::stod(F.Qty), Price = std::stod(F.Price);
        // Newer rows carry microseconds.
        TJson Tx = {{"id", F.Id},
                    {"type", F.OrderType.empty() ? "2" : F.OrderType},
                    {"datetime", QDateTime::fromMSecsSinceEpoch(F.Ms, Qt::UTC)
                                     .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz123"))
                                     .toStdString()},
                    {"fee", F.OrderType.empty() ? F.Fee : "0.00000000"}};
        if (F.OrderType.empty()) {
            Tx["order_id"] = 1000 + F.Id;
            Tx[Base] = QString::number(F.Buy ? Qty : -Qty, 'f', 8).toStdString();
            Tx[Quote] = QString::number(F.Buy ? -Qty * Price : Qty * Price, 'f', 8).toStdString();
            Tx[Base + "_" + Quote] = Price;
        } else {
            // A movement of one coin: received (deposit, rewards) or sent.
            Tx[Base] = QString::number(F.Buy ? Qty : -Qty, 'f', 8).toStdString();
        }
        Txs.push_back(Tx);
    }
    ++fPages;
    return {200, Txs.dump()};
}

// --- Coinbase Exchange ------------------------------------------------------------------------------

TFakeCoinbaseExchange::TFakeCoinbaseExchange(std::string Key, std::string SecretBase64,
                                             std::string Passphrase, int PageSize)
    : fKey(std::move(Key)), fSecret(std::move(SecretBase64)), fPassphrase(std::move(Passphrase)),
      fPageSize(PageSize) {}

TFakeReply TFakeCoinbaseExchange::Handle(const TRecordedRequest& R) {
    if (R.Path == "/time")
        return {200, TJson{{"iso", IsoMs(NowSeconds * 1000)}, {"epoch", NowSeconds + 0.123}}.dump()};
    const std::string Sign =
        HmacBytes("SHA256", QByteArray::fromBase64(QByteArray::fromStdString(fSecret)).toStdString(),
                  R.Header("CB-ACCESS-TIMESTAMP") + R.Method + R.Target)
            .toBase64()
            .toStdString();
    if (R.Method != "GET" || R.Header("CB-ACCESS-KEY") != fKey ||
        R.Header("CB-ACCESS-PASSPHRASE") != fPassphrase || R.Header("CB-ACCESS-SIGN") != Sign ||
        R.Header("CB-ACCESS-TIMESTAMP") != std::to_string(NowSeconds))
        return Refuse(R, "Coinbase Exchange: signature", {401, R"({"message":"invalid signature"})"});
    if (R.Path == "/fills")
        return {200, "[]"};
    if (R.Path == "/transfers")
        return Transfers(R);
    if (R.Path != "/accounts")
        return Refuse(R, "Coinbase Exchange: unknown endpoint", {404, R"({"message":"NotFound"})"});
    if (RefuseBalances)
        return {403, R"({"message":"Forbidden"})"};
    TJson List = TJson::array();
    for (const TFakeBalance& B : Balances)
        List.push_back({{"id", "acc-" + B.Coin},
                        {"currency", B.Coin},
                        {"balance", FakeBalanceTotal(B)},
                        {"hold", B.Held},
                        {"available", B.Amount},
                        {"profile_id", "p-1"},
                        {"trading_enabled", true}});
    return {200, List.dump()};
}

TFakeReply TFakeCoinbaseExchange::Transfers(const TRecordedRequest& R) {
    const auto Params = SplitForm(Query(R));
    const int Limit = std::stoi("0" + Param(Params, "limit"));
    if (Limit < 1 || Limit > 100)
        return Refuse(R, "Coinbase Exchange: limit",
                      {400, R"({"message":"limit must be between 1 and 100"})"});
    // Newest first; the cursor is the position after the page, as the documentation leaves its form open.
    std::vector<const TFakeMovement*> Newest;
    for (auto It = fMovements.rbegin(); It != fMovements.rend(); ++It)
        Newest.push_back(&*It);
    const size_t From = static_cast<size_t>(std::stoll("0" + Param(Params, "after")));
    const size_t Size = std::min<size_t>(static_cast<size_t>(std::min(Limit, fPageSize)),
                                         Newest.size() - std::min(From, Newest.size()));
    TJson Page = TJson::array();
    for (size_t I = From; I < From + Size; ++I) {
        const TFakeMovement& M = *Newest[I];
        const std::string At = IsoMs(M.Ms);
        Page.push_back(
            {{"id", M.Id},
             {"type", M.Deposit ? "deposit" : "withdraw"},
             {"created_at", At},
             {"completed_at", M.Status == "done" ? TJson(IsoMs(M.Ms + 1000)) : TJson(nullptr)},
             {"canceled_at", M.Status == "cancelled" || M.Status == "failed" ? TJson(At) : TJson(nullptr)},
             {"processed_at", M.Status == "pending" ? TJson(nullptr) : TJson(At)},
             {"amount", M.Amount},
             {"details", FeeInDetails && !M.Deposit
                             ? TJson{{"crypto_transaction_hash", "h-" + M.Id}, {"fee", M.Fee}}
                             : TJson{{"crypto_transaction_hash", "h-" + M.Id}}},
             {"user_nonce", nullptr},
             {"currency", M.Coin}});
    }
    TFakeReply Reply{200, Page.dump()};
    if (From + Size < Newest.size())
        Reply.Headers = {{"CB-AFTER", std::to_string(From + Size)}};
    return Reply;
}
