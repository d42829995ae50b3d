#include "exchanges/CdpKey.h"

#include "support/FakeCurrentExchanges.h"

#include <QByteArray>
#include <QStringList>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {
std::string RefusalOf(const QString& Secret) {
    try {
        TCdpKey Key(QStringLiteral("organizations/o/apiKeys/k"), Secret);
    } catch (const std::runtime_error& E) {
        return E.what();
    }
    return {};
}
} // namespace

TEST(CdpKey, PemPastedInEveryFormSignsTheSameKey) {
    const TTestEcKey Key = NewEcP256Key();
    const QString Pem = QString::fromStdString(Key.PrivatePem);
    QString OneLine = Pem;
    OneLine.remove(u'\n');
    QString Spaces = Pem;
    Spaces.replace(u'\n', u' ');
    QString Escaped = Pem;
    Escaped.replace(QStringLiteral("\n"), QStringLiteral("\\n")); // as in the downloaded key file
    for (const QString& Form :
         {Pem, OneLine, Spaces, Escaped, QStringLiteral("  ") + Pem + QStringLiteral("\r\n")}) {
        SCOPED_TRACE(Form.toStdString());
        EXPECT_EQ(NormalisedPem(Form), Pem);
        const TCdpKey Cdp(QStringLiteral("organizations/o/apiKeys/k"), Form);
        const QString Token = Cdp.Token(
            QStringLiteral("GET api.coinbase.com/api/v3/brokerage/orders/historical/fills"), 1700000000);
        const QStringList Parts = Token.split(u'.');
        ASSERT_EQ(Parts.size(), 3);
        const auto Decode = [](const QString& Part) {
            return QByteArray::fromBase64(Part.toLatin1(),
                                          QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        };
        const auto Header = nlohmann::ordered_json::parse(Decode(Parts[0]).toStdString());
        const auto Claims = nlohmann::ordered_json::parse(Decode(Parts[1]).toStdString());
        EXPECT_EQ(Header["alg"], "ES256");
        EXPECT_EQ(Header["kid"], "organizations/o/apiKeys/k");
        EXPECT_EQ(Header["typ"], "JWT");
        EXPECT_EQ(Header["nonce"].get<std::string>().size(), 32u);
        EXPECT_EQ(
            Claims.dump(),
            R"({"sub":"organizations/o/apiKeys/k","iss":"cdp","nbf":1700000000,)"
            R"("exp":1700000120,"uri":"GET api.coinbase.com/api/v3/brokerage/orders/historical/fills"})");
        EXPECT_EQ(Decode(Parts[2]).size(), 64); // r||s, not DER
    }
}

// Keys made since 2025 are Ed25519 by default: the portal shows the secret as bare base64 of the seed
// and the public key; a PEM of one works too. Tokens are EdDSA with a 64-byte signature.
TEST(CdpKey, Ed25519KeysSignEdDSATokens) {
    const TTestEdKey Key = NewEd25519Key();
    for (const QString& Form : {QString::fromStdString(Key.PortalSecret),
                                QStringLiteral(" ") + QString::fromStdString(Key.PortalSecret) + u'\n',
                                QString::fromStdString(NewEd25519KeyPem())}) {
        SCOPED_TRACE(Form.toStdString());
        const TCdpKey Cdp(QStringLiteral("organizations/o/apiKeys/k"), Form);
        const QStringList Parts = Cdp.Token(QStringLiteral("GET api.coinbase.com/x"), 1700000000).split(u'.');
        ASSERT_EQ(Parts.size(), 3);
        const auto Decode = [](const QString& Part) {
            return QByteArray::fromBase64(Part.toLatin1(),
                                          QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        };
        EXPECT_EQ(nlohmann::ordered_json::parse(Decode(Parts[0]).toStdString())["alg"], "EdDSA");
        EXPECT_EQ(Decode(Parts[2]).size(), 64);
    }
}

TEST(CdpKey, KeysThatCannotSignAreRefusedInWords) {
    // An Ed25519 secret whose halves do not belong together (a line of it lost in copying).
    QByteArray Broken = QByteArray::fromBase64(QByteArray::fromStdString(NewEd25519Key().PortalSecret));
    Broken[40] = static_cast<char>(Broken[40] ^ 1);
    EXPECT_NE(RefusalOf(QString::fromLatin1(Broken.toBase64())).find("does not match its public half"),
              std::string::npos);
    EXPECT_NE(RefusalOf(QStringLiteral("secret")).find("neither an Ed25519 secret nor in PEM form"),
              std::string::npos);
    EXPECT_NE(RefusalOf(QStringLiteral("-----BEGIN EC PRIVATE KEY-----\nAAAA\n-----END EC PRIVATE KEY-----"))
                  .find("cannot be read"),
              std::string::npos);
}
