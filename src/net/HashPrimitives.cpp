#include "net/HashPrimitives.h"

#include <memory>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <stdexcept>

namespace {

struct TMdDeleter {
    void operator()(EVP_MD* Md) const { EVP_MD_free(Md); }
};
using TMd = std::unique_ptr<EVP_MD, TMdDeleter>;

// Fetching is thread-safe in OpenSSL 3; the library initialises itself on first use.
TMd FetchDigest(const char* Name, const char* Missing) {
    TMd Md(EVP_MD_fetch(nullptr, Name, nullptr));
    if (!Md)
        throw std::runtime_error(Missing);
    return Md;
}

QByteArray Hmac(const char* Name, const char* Missing, const QByteArray& Key, const QByteArray& Message) {
    const TMd Md = FetchDigest(Name, Missing);
    unsigned char Out[EVP_MAX_MD_SIZE];
    unsigned int Len = 0;
    if (!HMAC(Md.get(), Key.constData(), static_cast<int>(Key.size()),
              reinterpret_cast<const unsigned char*>(Message.constData()),
              static_cast<size_t>(Message.size()), Out, &Len))
        throw std::runtime_error(Missing);
    return QByteArray(reinterpret_cast<const char*>(Out), static_cast<qsizetype>(Len));
}

constexpr const char* kNo256 = "HMAC SHA256 hashing is not available!";
constexpr const char* kNo384 = "HMAC SHA384 hashing is not available!";
constexpr const char* kNo512 = "HMAC SHA512 hashing is not available!";

} // namespace

QString HMACSHA256Hex(const QString& Text, const QString& KeyText) {
    return QString::fromLatin1(Hmac("SHA256", kNo256, KeyText.toUtf8(), Text.toUtf8()).toHex().toUpper());
}

QString HMACSHA384Hex(const QString& Text, const QString& KeyText) {
    return QString::fromLatin1(Hmac("SHA384", kNo384, KeyText.toUtf8(), Text.toUtf8()).toHex().toUpper());
}

QString HMACSHA512Hex(const QString& Text, const QString& KeyText) {
    return QString::fromLatin1(Hmac("SHA512", kNo512, KeyText.toUtf8(), Text.toUtf8()).toHex());
}

QByteArray HMACSHA256Bytes(const QString& Text, const QByteArray& KeyBytes) {
    return Hmac("SHA256", kNo256, KeyBytes, Text.toUtf8());
}

QByteArray SHA256Bytes(const QString& Text) {
    const TMd Md = FetchDigest("SHA256", "SHA256 hashing is not available!");
    const QByteArray Message = Text.toUtf8();
    unsigned char Out[EVP_MAX_MD_SIZE];
    unsigned int Len = 0;
    if (!EVP_Digest(Message.constData(), static_cast<size_t>(Message.size()), Out, &Len, Md.get(), nullptr))
        throw std::runtime_error("SHA256 hashing is not available!");
    return QByteArray(reinterpret_cast<const char*>(Out), static_cast<qsizetype>(Len));
}

QByteArray HMACSHA512Bytes(const QString& Text, const QByteArray& ExtraBytes, const QByteArray& KeyBytes) {
    return Hmac("SHA512", kNo512, KeyBytes, Text.toUtf8() + ExtraBytes);
}
