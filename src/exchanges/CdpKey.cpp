#include "exchanges/CdpKey.h"

#include "net/RESTConnection.h"

#include <QByteArray>
#include <QRegularExpression>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <stdexcept>

namespace {

QByteArray Base64Url(const QByteArray& Bytes) {
    return Bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

[[noreturn]] void Refuse(const char* Why) {
    throw std::runtime_error(Why);
}

} // namespace

QString NormalisedPem(const QString& Text) {
    QString T = Text;
    T.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    static const QRegularExpression Pem(QStringLiteral("-----BEGIN ([A-Z0-9 ]+)-----(.*)-----END \\1-----"),
                                        QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch M = Pem.match(T);
    if (!M.hasMatch())
        return {};
    QString Body = M.captured(2);
    Body.remove(QRegularExpression(QStringLiteral("\\s")));
    QString Out = QStringLiteral("-----BEGIN ") + M.captured(1) + QStringLiteral("-----\n");
    for (qsizetype I = 0; I < Body.size(); I += 64)
        Out += Body.mid(I, 64) + u'\n';
    Out += QStringLiteral("-----END ") + M.captured(1) + QStringLiteral("-----\n");
    return Out;
}

void TCdpKey::TFree::operator()(evp_pkey_st* Key) const {
    EVP_PKEY_free(Key);
}

namespace {
// The portal's Ed25519 secret: the 32-byte seed and the 32-byte public key, in base64 (or the seed
// alone). Null when the text is not such a secret; refused in words when its two halves do not belong
// together.
EVP_PKEY* Ed25519FromSecret(const QString& Text) {
    const QByteArray Raw = QByteArray::fromBase64(Text.trimmed().toLatin1());
    if (Raw.size() != 64 && Raw.size() != 32)
        return nullptr;
    EVP_PKEY* Key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                                 reinterpret_cast<const unsigned char*>(Raw.constData()), 32);
    if (!Key)
        Refuse("The Ed25519 private key cannot be read");
    if (Raw.size() == 64) {
        unsigned char Public[32];
        size_t Length = sizeof(Public);
        if (EVP_PKEY_get_raw_public_key(Key, Public, &Length) != 1 || Length != 32 ||
            QByteArray(reinterpret_cast<const char*>(Public), 32) != Raw.mid(32)) {
            EVP_PKEY_free(Key);
            Refuse("The Ed25519 private key does not match its public half: copy the whole secret as the "
                   "portal shows it");
        }
    }
    return Key;
}
} // namespace

TCdpKey::TCdpKey(QString KeyName, const QString& PrivateKeyText) : fName(std::move(KeyName)) {
    const QString Pem = NormalisedPem(PrivateKeyText);
    if (Pem.isEmpty()) {
        // Keys created since 2025 are Ed25519 by default, shown as bare base64 without a PEM frame.
        fKey.reset(Ed25519FromSecret(PrivateKeyText));
        if (!fKey)
            Refuse("The private key is neither an Ed25519 secret nor in PEM form (-----BEGIN EC PRIVATE "
                   "KEY----- ...)");
        return;
    }
    const QByteArray Bytes = Pem.toLatin1();
    std::unique_ptr<BIO, decltype(&BIO_free)> In(
        BIO_new_mem_buf(Bytes.constData(), static_cast<int>(Bytes.size())), BIO_free);
    fKey.reset(In ? PEM_read_bio_PrivateKey(In.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!fKey)
        Refuse("The private key cannot be read");
    if (EVP_PKEY_get_base_id(fKey.get()) == EVP_PKEY_ED25519)
        return;
    char Group[64] = {0};
    size_t Length = 0;
    if (EVP_PKEY_get_base_id(fKey.get()) != EVP_PKEY_EC ||
        !EVP_PKEY_get_utf8_string_param(fKey.get(), OSSL_PKEY_PARAM_GROUP_NAME, Group, sizeof(Group),
                                        &Length) ||
        QByteArray(Group) != "prime256v1")
        Refuse("The private key is neither an Ed25519 key nor an EC key on the P-256 curve");
}

TCdpKey::~TCdpKey() = default;

QString TCdpKey::Token(const QString& Uri, std::int64_t UnixNow) const {
    unsigned char Nonce[16];
    if (RAND_bytes(Nonce, sizeof(Nonce)) != 1)
        Refuse("No random numbers for the token");
    const bool EdDSA = EVP_PKEY_get_base_id(fKey.get()) == EVP_PKEY_ED25519;
    TJson Header = TJson::object();
    Header["alg"] = EdDSA ? "EdDSA" : "ES256";
    Header["kid"] = fName.toStdString();
    Header["nonce"] = QByteArray(reinterpret_cast<const char*>(Nonce), sizeof(Nonce)).toHex().toStdString();
    Header["typ"] = "JWT";
    TJson Claims = TJson::object();
    Claims["sub"] = fName.toStdString();
    Claims["iss"] = "cdp";
    Claims["nbf"] = UnixNow;
    Claims["exp"] = UnixNow + 120;
    Claims["uri"] = Uri.toStdString();
    const QByteArray Signed = Base64Url(QByteArray::fromStdString(Header.dump())) + '.' +
                              Base64Url(QByteArray::fromStdString(Claims.dump()));

    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> Ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (EdDSA) {
        // Ed25519 signs the message itself, in one pass, into 64 bytes as JWS wants them.
        QByteArray Raw(64, '\0');
        size_t Length = 64;
        if (!Ctx || EVP_DigestSignInit(Ctx.get(), nullptr, nullptr, nullptr, fKey.get()) != 1 ||
            EVP_DigestSign(Ctx.get(), reinterpret_cast<unsigned char*>(Raw.data()), &Length,
                           reinterpret_cast<const unsigned char*>(Signed.constData()), Signed.size()) != 1 ||
            Length != 64)
            Refuse("The token cannot be signed");
        return QString::fromLatin1(Signed + '.' + Base64Url(Raw));
    }
    size_t DerLength = 0;
    if (!Ctx || EVP_DigestSignInit(Ctx.get(), nullptr, EVP_sha256(), nullptr, fKey.get()) != 1 ||
        EVP_DigestSign(Ctx.get(), nullptr, &DerLength,
                       reinterpret_cast<const unsigned char*>(Signed.constData()), Signed.size()) != 1)
        Refuse("The token cannot be signed");
    QByteArray Der(static_cast<qsizetype>(DerLength), '\0');
    if (EVP_DigestSign(Ctx.get(), reinterpret_cast<unsigned char*>(Der.data()), &DerLength,
                       reinterpret_cast<const unsigned char*>(Signed.constData()), Signed.size()) != 1)
        Refuse("The token cannot be signed");
    // JWS wants the two 32-byte numbers side by side, not OpenSSL's DER sequence.
    const unsigned char* P = reinterpret_cast<const unsigned char*>(Der.constData());
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> Sig(
        d2i_ECDSA_SIG(nullptr, &P, static_cast<long>(DerLength)), ECDSA_SIG_free);
    if (!Sig)
        Refuse("The token cannot be signed");
    QByteArray Raw(64, '\0');
    if (BN_bn2binpad(ECDSA_SIG_get0_r(Sig.get()), reinterpret_cast<unsigned char*>(Raw.data()), 32) != 32 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(Sig.get()), reinterpret_cast<unsigned char*>(Raw.data()) + 32, 32) !=
            32)
        Refuse("The token cannot be signed");
    return QString::fromLatin1(Signed + '.' + Base64Url(Raw));
}
