#include "settings/SecretEncryption.h"

#include <QByteArray>
#include <memory>
#include <openssl/evp.h>

namespace {

// Fixed for every installation: they keep the secrets out of plain sight in the file, nothing more.
// The file itself is readable by its owner only.
constexpr unsigned char kKey[16] = {0x5A, 0x1C, 0x93, 0x7E, 0x20, 0xB4, 0x6D, 0xF1,
                                    0x08, 0xC7, 0x3B, 0x92, 0xE5, 0x44, 0xAF, 0x16};
constexpr unsigned char kIV[16] = {0xD3, 0x27, 0x81, 0x4C, 0xF9, 0x0E, 0x65, 0xBA,
                                   0x12, 0x7F, 0xC8, 0x39, 0x56, 0xE0, 0x9D, 0x2B};

struct TCtxDeleter {
    void operator()(EVP_CIPHER_CTX* C) const { EVP_CIPHER_CTX_free(C); }
};

QByteArray RunCipher(const QByteArray& In, bool Encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, TCtxDeleter> Ctx(EVP_CIPHER_CTX_new());
    if (!Ctx || EVP_CipherInit_ex(Ctx.get(), EVP_aes_128_cbc(), nullptr, kKey, kIV, Encrypt ? 1 : 0) != 1)
        return {};
    // Whole blocks only: the zero padding is done by hand.
    EVP_CIPHER_CTX_set_padding(Ctx.get(), 0);
    QByteArray Out(In.size() + 16, Qt::Uninitialized);
    int Len = 0, Final = 0;
    if (EVP_CipherUpdate(Ctx.get(), reinterpret_cast<unsigned char*>(Out.data()), &Len,
                         reinterpret_cast<const unsigned char*>(In.constData()),
                         static_cast<int>(In.size())) != 1 ||
        EVP_CipherFinal_ex(Ctx.get(), reinterpret_cast<unsigned char*>(Out.data()) + Len, &Final) != 1)
        return {};
    Out.truncate(Len + Final);
    return Out;
}

bool IsUpperHex(const QString& S) {
    for (const QChar C : S)
        if (!((C >= u'0' && C <= u'9') || (C >= u'A' && C <= u'F')))
            return false;
    return true;
}

} // namespace

QString EncryptConfigValue(const QString& Text) {
    if (Text.isEmpty())
        return {};
    QByteArray Plain = Text.toLatin1(); // one byte per character; unrepresentable ones become '?'
    if (const qsizetype Rest = Plain.size() % 16; Rest != 0)
        Plain.append(QByteArray(16 - Rest, '\0'));
    return QString::fromLatin1(RunCipher(Plain, true).toHex().toUpper());
}

QString DecryptConfigValue(const QString& Text) {
    if (Text.isEmpty() || Text.size() % 32 != 0 || !IsUpperHex(Text))
        return {};
    QByteArray Plain = RunCipher(QByteArray::fromHex(Text.toLatin1()), false);
    while (!Plain.isEmpty() && Plain.back() == '\0')
        Plain.chop(1);
    return QString::fromLatin1(Plain);
}
