#include "util/Extended.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {
TExtendedBytes Bytes(std::initializer_list<int> B) {
    TExtendedBytes Out{};
    int I = 0;
    for (int V : B)
        Out[I++] = static_cast<std::uint8_t>(V);
    return Out;
}
} // namespace

TEST(ExtendedCodec, KnownValuesHaveTheirX87Bytes) {
    struct Case {
        TExtended Value;
        TExtendedBytes Expected;
    };
    const Case Cases[] = {
        {0.0L, Bytes({0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {1.5L, Bytes({0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F})},
        {-0.25L, Bytes({0, 0, 0, 0, 0, 0, 0, 0x80, 0xFD, 0xBF})},
        {100.0L, Bytes({0, 0, 0, 0, 0, 0, 0, 0xC8, 0x05, 0x40})},
        {-5.0L, Bytes({0, 0, 0, 0, 0, 0, 0, 0xA0, 0x01, 0xC0})},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(EncodeExtended(C.Value), C.Expected) << static_cast<double>(C.Value);
        EXPECT_EQ(DecodeExtended(C.Expected.data()), C.Value);
    }
}

TEST(ExtendedCodec, TenthRoundTripsBitForBit) {
    const TExtended Tenth = 0.1L;
    const TExtendedBytes B = EncodeExtended(Tenth);
    EXPECT_EQ(B, Bytes({0xCD, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xCC, 0xFB, 0x3F}));
    const TExtended Back = DecodeExtended(B.data());
    EXPECT_EQ(std::memcmp(&Back, &Tenth, 10), 0);
    // 0.1 as a double is a different, shorter value: the codec keeps the full 64 bits.
    EXPECT_NE(Back, static_cast<TExtended>(0.1));
}
