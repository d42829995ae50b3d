#pragma once

#include "support/FakeHttpServer.h"

#include <QByteArray>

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
    void ClearFailures() { fFailing.clear(); }
    std::vector<std::string> Violations() const;
    TFakeHttpServer Server;

  private:
    TFakeReply Handle(const TRecordedRequest& R);
    std::string fKey, fSecret;
    mutable std::mutex fMutex;
    std::map<std::string, std::vector<nlohmann::ordered_json>> fTrades;
    std::vector<std::string> fFailing;
    std::vector<std::string> fViolations;
};

class TFakeKraken {
  public:
    TFakeKraken(std::string ApiKey, std::string SecretBase64);
    QString BaseURL() const { return Server.BaseURL(); }
    // Closed orders, one per second from CloseTime; every Skip-th one with nothing executed.
    void AddOrders(int Count, long long CloseTime = 1514768400, int Skip = 0);
    std::vector<std::string> Violations() const;
    TFakeHttpServer Server;

  private:
    TFakeReply Handle(const TRecordedRequest& R);
    std::string fKey, fSecret;
    mutable std::mutex fMutex;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> fOrders;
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
