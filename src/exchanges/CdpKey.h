#pragma once

#include <QString>
#include <cstdint>
#include <memory>

struct evp_pkey_st;

// A Coinbase Developer Platform key: its name and its private key, Ed25519 (the portal's default since
// 2025) or EC P-256. Every request carries a fresh token of its own (EdDSA or ES256), valid for two
// minutes.
class TCdpKey {
  public:
    // PrivateKeyText is the key as the portal shows it: an Ed25519 secret in base64, or a PEM with
    // line breaks, without them, or with literal "\n" as in the downloaded key file. Throws
    // std::runtime_error with a message in words when it is neither key.
    TCdpKey(QString KeyName, const QString& PrivateKeyText);
    ~TCdpKey();
    TCdpKey(const TCdpKey&) = delete;
    TCdpKey& operator=(const TCdpKey&) = delete;

    // The JWT for one request; Uri is "<METHOD> <host[:port]><path>", without the query.
    QString Token(const QString& Uri, std::int64_t UnixNow) const;

  private:
    QString fName;
    struct TFree {
        void operator()(evp_pkey_st* Key) const;
    };
    std::unique_ptr<evp_pkey_st, TFree> fKey;
};

// The PEM text rebuilt from a pasted key: header, base64 in lines of 64, footer. Empty when the text
// has no PEM header.
QString NormalisedPem(const QString& Text);
