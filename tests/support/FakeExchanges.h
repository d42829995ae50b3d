#pragma once

#include "support/FakeHttpServer.h"

#include <QByteArray>

#include <array>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

// Loopback stand-ins for exchanges that check each request the way the exchange does: path, exact
// parameter order, key header and the signature recomputed from the exchange's published recipe with
// OpenSSL directly. A request that breaks a rule is answered like the exchange answers it and noted in
// Violations.
class TFakeBinance {
  public:
    TFakeBinance(std::string ApiKey, std::string Secret);
    QString BaseURL() const { return Server.BaseURL(); }
    // Trades of one symbol, ids ascending from FirstId.
    void AddTrades(const std::string& Symbol, int Count, long long FirstId = 0,
                   long long TimeMs = 1514768400000);
    void FailSymbol(const std::string& Symbol) { fFailing.push_back(Symbol); }
    // Requests whose path starts with Prefix are refused as a key without that permission is.
    void RefusePath(const std::string& Prefix) { fRefused.push_back(Prefix); }
    void ClearRefusals() { fRefused.clear(); }
    void ClearFailures() { fFailing.clear(); }
    // The wallet's and Simple Earn's history, as their endpoints write it: deposits by insertTime,
    // withdrawals by applyTime (UTC text), rewards by time. Statuses are Binance's numbers.
    void AddDeposit(const std::string& Id, const std::string& Coin, const std::string& Amount, int Status,
                    long long InsertMs);
    void AddWithdrawal(const std::string& Id, const std::string& Coin, const std::string& Amount,
                       const std::string& Fee, int Status, long long ApplyMs);
    void AddFlexibleReward(const std::string& Asset, const std::string& Rewards, const std::string& Type,
                           long long Ms);
    void AddLockedReward(long long PositionId, const std::string& Asset, const std::string& Amount,
                         long long Ms);
    // A Convert trade ("SUCCESS", "PROCESS", "FAIL") and a small-balance conversion of one coin to BNB.
    void AddConversion(long long OrderId, const std::string& From, const std::string& FromAmount,
                       const std::string& To, const std::string& ToAmount, const std::string& Status,
                       long long Ms);
    void AddDust(long long TransId, const std::string& From, const std::string& Amount,
                 const std::string& Bnb, const std::string& Charge, long long Ms);
    // The account's spot balances (/api/v3/account) and the symbols the exchange lists
    // (/api/v3/exchangeInfo): "ETHBTC" as base ETH, quote BTC.
    std::map<std::string, std::string> Balances; // asset -> free
    // What the other wallets hold: "spot" (Amount free, Held locked), "funding" (Held frozen), and
    // Simple Earn's "flexible" and "locked" positions.
    struct THolding {
        std::string Wallet, Asset, Amount, Held = "0";
    };
    std::vector<THolding> Holdings;
    std::vector<std::array<std::string, 3>> Listed;
    // The server's clock (its time endpoint), the "now" of the windows asked for.
    long long ServerTimeMs = 1514768400000;
    // The documentation does not say in which order a window's movements come: oldest first (false)
    // or newest first.
    bool NewestFirst = false;
    // The documentation leaves open what an empty window of rewards holds: {"rows":[],"total":0}, or
    // with this {"total":0} alone.
    bool EmptyWithoutRows = false;
    std::vector<std::string> Violations() const;
    TFakeHttpServer Server;

  private:
    TFakeReply Handle(const TRecordedRequest& R);
    TFakeReply Movements(const TRecordedRequest& R,
                         const std::vector<std::pair<std::string, std::string>>& Params);
    std::string fKey, fSecret;
    mutable std::mutex fMutex;
    std::map<std::string, std::vector<nlohmann::ordered_json>> fTrades;
    struct TTimed {
        long long Ms;
        nlohmann::ordered_json Row;
    };
    std::vector<TTimed> fDeposits, fWithdrawals, fFlexible, fLocked, fConversions, fDust;
    std::vector<std::string> fFailing, fRefused;
    std::vector<std::string> fViolations;
};

class TFakeKraken {
  public:
    TFakeKraken(std::string ApiKey, std::string SecretBase64);
    QString BaseURL() const { return Server.BaseURL(); }
    // Closed orders of OrderPair, one per second from CloseTime; every Skip-th one with nothing executed.
    void AddOrders(int Count, long long CloseTime = 1514768400, int Skip = 0);
    // The pair as Kraken's orders name it, in its own codes ("XBTEUR").
    std::string OrderPair = "ETHEUR";
    // A row of the account's ledger, as /0/private/Ledgers writes it (time in Unix seconds with a
    // fraction, amounts as texts).
    struct TLedgerRow {
        std::string Id, RefId;
        double Time = 0;
        std::string Type, Subtype, Asset, Amount, Fee = "0.0000000000";
    };
    void AddLedgerRow(const TLedgerRow& Row);
    // The documentation does not say whether the offsets of the newest-first pages stay put while
    // the ledger grows: with this, Row appears (newest) once the first page has been answered.
    void AddLedgerRowAfterFirstPage(const TLedgerRow& Row);
    // What /0/private/Balance lists, by Kraken's asset codes ("XXBT", "DOT.S").
    std::map<std::string, std::string> Balances;
    bool BalancesAsNumbers = false;
    bool RefuseBalances = false;
    std::vector<std::string> Violations() const;
    TFakeHttpServer Server;

  private:
    TFakeReply Handle(const TRecordedRequest& R);
    TFakeReply Ledgers(const std::vector<std::pair<std::string, std::string>>& Form);
    std::string fKey, fSecret;
    mutable std::mutex fMutex;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> fOrders;
    std::vector<TLedgerRow> fLedger; // oldest first
    std::vector<TLedgerRow> fLate;
    std::vector<std::string> fViolations;
    long long fLastNonce = 0;
};

// Name=value pairs of a query or form text, in order, undecoded.
std::vector<std::pair<std::string, std::string>> SplitForm(const std::string& Text);
// HMAC with the named digest ("SHA256", "SHA384", "SHA512"), raw bytes.
QByteArray HmacBytes(const char* Digest, const std::string& Key, const std::string& Data);
std::string HmacSha256Hex(const std::string& Key, const std::string& Data);
// HMAC with the named digest ("SHA384", "SHA512"), lower-case hex.
std::string HmacHex(const char* Digest, const std::string& Key, const std::string& Data);
std::string KrakenSignature(const std::string& SecretBase64, const std::string& Path,
                            const std::string& Nonce, const std::string& PostData);
