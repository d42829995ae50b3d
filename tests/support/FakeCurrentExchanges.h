#pragma once

#include "support/FakeHttpServer.h"

#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

// Loopback stand-ins for the exchanges' APIs as their documentation describes them today. Each checks
// the signature recipe of its exchange with OpenSSL directly, pages as the exchange does, and answers
// a request that breaks a rule the way the exchange answers it, noting it in Violations.

// One fill as the fakes hold it; each fake writes it in its exchange's form.
struct TFakeFill {
    long long Id = 0;
    long long Ms = 0; // Unix milliseconds
    std::string Base, Quote;
    bool Buy = true;
    std::string Qty, Price, Fee, FeeCurrency;
    std::string OrderType; // where an exchange writes one: empty for its plain spot order
};

// Twenty days ago, at .123 of its second: a start for fills that every service still keeps.
long long RecentFillsMs();

// Fills one per second from FirstMs: ids from FirstId, sides alternating, quantities 0.01 × (i % 7 + 1).
std::vector<TFakeFill> MakeFakeFills(int Count, long long FirstId, long long FirstMs, const std::string& Base,
                                     const std::string& Quote);

// One deposit or withdrawal as the fakes hold it; each fake writes it in its exchange's form, with
// its status mapped to the exchange's words ("done", "pending", "failed", "cancelled").
struct TFakeMovement {
    std::string Id;
    long long Ms = 0;
    std::string Coin, Amount, Fee = "0";
    bool Deposit = true;
    std::string Status = "done";
};

// One wallet's holding of one coin as a fake holds it, in the exchange's own code and wallet names
// ("main", "trade", "margin", "earn"; "exchange", "funding"; "spot"): Amount available, Held in
// orders.
struct TFakeBalance {
    std::string Wallet, Coin, Amount, Held = "0";
};
// Amount + Held as the services write a total (trailing zeros dropped).
std::string FakeBalanceTotal(const TFakeBalance& B);

class TFakeCurrentExchange {
  public:
    TFakeCurrentExchange();
    virtual ~TFakeCurrentExchange() = default;
    QString BaseURL() const { return Server.BaseURL(); }
    // "127.0.0.1:port", as signatures name the host.
    std::string HostAndPort() const;
    void AddFills(const std::vector<TFakeFill>& Fills);
    void AddMovements(const std::vector<TFakeMovement>& Movements);
    std::vector<std::string> Violations() const;
    int Pages() const;
    // From the Count-th page on every request is answered "503 maintenance"; -1: never.
    void FailAfterPages(int Count);
    // The Request-th request from now (1 for the next) is answered Reply instead, once: a service
    // busy for a moment.
    void AnswerOnce(int Request, TFakeReply Reply);
    // What the account holds, answered by the exchange's balance endpoints.
    std::vector<TFakeBalance> Balances;
    // A key without the permission to read balances: those requests are refused as the exchange
    // refuses them.
    bool RefuseBalances = false;
    TFakeHttpServer Server;

  protected:
    virtual TFakeReply Handle(const TRecordedRequest& R) = 0;
    // Noted, and answered with Reply.
    TFakeReply Refuse(const TRecordedRequest& R, const std::string& Why, TFakeReply Reply);
    mutable std::mutex fMutex;
    std::vector<TFakeFill> fFills;         // oldest first
    std::vector<TFakeMovement> fMovements; // oldest first
    std::vector<std::string> fViolations;
    int fPages = 0;
    int fFailAfter = -1;
    int fRequests = 0;
    std::map<int, TFakeReply> fOnce;
};

// Coinbase Advanced Trade: a JWT per request (ES256 for an EC key, EdDSA for an Ed25519 key), fills newest
// first, a cursor per page of PageSize.
class TFakeCoinbase : public TFakeCurrentExchange {
  public:
    // PublicKeyPem: the key that verifies the tokens.
    TFakeCoinbase(std::string KeyName, std::string PublicKeyPem, int PageSize = 100);
    ~TFakeCoinbase() override;
    // A transaction of the app's v2 API, as its documentation writes one, in the account of Currency.
    // Movements become "receive" and "send" transactions.
    void AddTransaction(const std::string& Currency, const nlohmann::ordered_json& Tx);

  protected:
    TFakeReply Handle(const TRecordedRequest& R) override;

  private:
    TFakeReply AppApi(const TRecordedRequest& R);
    bool VerifyToken(const std::string& Token, const std::string& Path, std::string& Why);
    std::map<std::string, std::vector<nlohmann::ordered_json>> fTransactions;
    std::string fName, fPublicPem;
    int fPageSize;
    std::set<std::string> fNonces;
};

// KuCoin high-frequency fills: KC-API headers (key version 2), per symbol, newest first, by lastId,
// in windows of at most seven days (the last seven without startAt and endAt), kept three months.
class TFakeKuCoinHf : public TFakeCurrentExchange {
  public:
    TFakeKuCoinHf(std::string Key, std::string Secret, std::string Passphrase);
    // The documentation of the deposit and withdrawal lists names no longest window: 0 takes any, else
    // a longer one is refused as the fills' is.
    int MovementWindowDays = 7;
    // Answers say what is left of the management pool (2000 a 30 s, 5 a request) and when it is
    // refilled, as KuCoin's do; without, the answers carry no such headers.
    bool PoolHeaders = false;

  protected:
    TFakeReply Handle(const TRecordedRequest& R) override;

  private:
    TFakeReply Movements(const TRecordedRequest& R);
    TFakeReply Accounts(const TRecordedRequest& R);
    int fPoolUsed = 0;
    std::string fKey, fSecret, fPassphrase;
};

// Poloniex's /trades: signed query, windows of at most 180 days, "from" and NEXT. The documentation
// does not say which fills a full page holds: the oldest of the window, oldest first, or (NewestFirst)
// the newest, newest first.
class TFakePoloniex : public TFakeCurrentExchange {
  public:
    TFakePoloniex(std::string Key, std::string Secret);
    bool NewestFirst = false;
    // The wallets' activity records name no longest window: 0 takes any, else a longer one is refused.
    int MovementWindowDays = 0;

  protected:
    TFakeReply Handle(const TRecordedRequest& R) override;

  private:
    TFakeReply Activity(const std::vector<std::pair<std::string, std::string>>& Params);
    std::string fKey, fSecret;
};

// Bitfinex v2 trades history: bfx headers, JSON body as signed, oldest first from an inclusive start.
class TFakeBitfinexV2 : public TFakeCurrentExchange {
  public:
    TFakeBitfinexV2(std::string Key, std::string Secret);
    // A ledger entry of a category (262 staking payment, 28 margin / swap / interest payment, ...).
    void AddLedgerEntry(long long Id, const std::string& Currency, long long Ms, const std::string& Amount,
                        int Category, const std::string& Description);
    // The documentation says the newest rows come first; with this a full page comes oldest first.
    bool OldestFirst = false;

  protected:
    TFakeReply Handle(const TRecordedRequest& R) override;

  private:
    TFakeReply History(const std::string& Path, const nlohmann::ordered_json& Body);
    struct TLedgerEntry {
        long long Id, Ms;
        std::string Currency, Amount, Description;
        int Category;
    };
    std::vector<TLedgerEntry> fLedger;
    std::string fKey, fSecret;
    long long fLastNonce = 0;
};

// Bitstamp user transactions with the X-Auth headers; pages of 1000 by offset (at most 200 000) or
// from since_id. A fill's OrderType, when set, is its transaction type ("27": a staking reward of
// Qty Base).
class TFakeBitstampV2 : public TFakeCurrentExchange {
  public:
    TFakeBitstampV2(std::string Key, std::string Secret);
    bool SinceInclusive = true;

  protected:
    TFakeReply Handle(const TRecordedRequest& R) override;

  private:
    std::string fKey, fSecret;
    std::set<std::string> fNonces;
};

// Coinbase Exchange for one profile (the GDAX connector): CB-ACCESS headers, the sign base64 of
// HMAC-SHA256 with the decoded secret over timestamp, method and path with its query. Fills are none;
// transfers newest first, PageSize a page, the next page "after" the CB-AFTER cursor; accounts with
// their balances.
class TFakeCoinbaseExchange : public TFakeCurrentExchange {
  public:
    TFakeCoinbaseExchange(std::string Key, std::string SecretBase64, std::string Passphrase,
                          int PageSize = 100);
    // The server's clock (its /time), Unix seconds.
    long long NowSeconds = 1797242400;
    // The documentation names no fee of a transfer; with this a withdrawal's details carry one.
    bool FeeInDetails = false;

  protected:
    TFakeReply Handle(const TRecordedRequest& R) override;

  private:
    TFakeReply Transfers(const TRecordedRequest& R);
    std::string fKey, fSecret, fPassphrase;
    int fPageSize;
};

// Base64 of the HMAC with the named digest.
std::string HmacBase64(const char* Digest, const std::string& Key, const std::string& Data);
// A new EC P-256 key: the private key as the portal shows it ("EC PRIVATE KEY" PEM) and the public PEM.
struct TTestEcKey {
    std::string PrivatePem, PublicPem;
};
TTestEcKey NewEcP256Key();
// A new Ed25519 private key in PEM.
std::string NewEd25519KeyPem();
// A new Ed25519 key: the secret as the portal shows it (base64 of the seed and the public key) and the
// public PEM.
struct TTestEdKey {
    std::string PortalSecret, PublicPem;
};
TTestEdKey NewEd25519Key();
