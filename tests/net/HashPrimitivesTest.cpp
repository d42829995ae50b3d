#include "net/HashPrimitives.h"

#include <gtest/gtest.h>

// RFC 4231 test cases 1 and 2.
TEST(HashPrimitives, Rfc4231VectorsAndHexCase) {
    struct Case {
        QString Key;
        QString Data;
        const char* Sha256;
        const char* Sha384;
        const char* Sha512;
    };
    const Case Cases[] = {
        {QString(20, QChar(0x0b)), QStringLiteral("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
         "afd03944d84895626b0825f4ab46907f15f9dadbe4101ec682aa034c7cebc59cfaea9ea9076ede7f4af152e8b2fa9cb6",
         "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cdedaa833b7d6b8a702038b274eaea3f4e4be9"
         "d914eeb"
         "61f1702e696c203a126854"},
        {QStringLiteral("Jefe"), QStringLiteral("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
         "af45d2e376484031617f78d2b58a6b1b9c7ef464f5a01b47e42ec3736322445e8e2240ca5e69e2c78b3239ecfab21649",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f65f8f0e6fdcae"
         "ab1a34d4a"
         "6b4b636e070a38bce737"},
    };
    for (const Case& C : Cases) {
        const QString H256 = HMACSHA256Hex(C.Data, C.Key);
        const QString H384 = HMACSHA384Hex(C.Data, C.Key);
        const QString H512 = HMACSHA512Hex(C.Data, C.Key);
        EXPECT_EQ(H256, QString::fromLatin1(C.Sha256).toUpper());
        EXPECT_EQ(H384, QString::fromLatin1(C.Sha384).toUpper());
        EXPECT_EQ(H512, QString::fromLatin1(C.Sha512)); // lower case
        EXPECT_EQ(H256.size(), 64);
        EXPECT_EQ(H384.size(), 96);
        EXPECT_EQ(H512.size(), 128);
        EXPECT_EQ(HMACSHA256Bytes(C.Data, C.Key.toUtf8()).toHex().toUpper(), H256.toLatin1());
        EXPECT_EQ(HMACSHA512Bytes(C.Data.left(3), C.Data.mid(3).toUtf8(), C.Key.toUtf8()).toHex(),
                  H512.toLatin1());
    }
    EXPECT_EQ(SHA256Bytes(QStringLiteral("abc")).toHex(),
              QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // Texts are hashed as UTF-8: the digest of the bytes E2 82 AC, not of UTF-16 or Latin-1.
    EXPECT_EQ(SHA256Bytes(QString(QChar(0x20AC))).toHex(),
              QByteArray("c4cc90ed3d26f12d4b08a75140970a7904035c31cbb4515a83f19b9003c00d1d"));
}
