#include "util/Extended.h"

#include <cmath>
#include <cstring>

namespace {
constexpr bool kNativeX87 =
    std::numeric_limits<long double>::digits == 64 && std::numeric_limits<long double>::max_exponent == 16384;
}

TExtendedBytes EncodeExtended(TExtended Value) {
    TExtendedBytes Out{};
    if constexpr (kNativeX87) {
        // The x87 format occupies the first 10 bytes; the rest of the 16-byte object is padding.
        std::memcpy(Out.data(), &Value, Out.size());
    } else {
        // Wider formats (128-bit quad): build the 80-bit form field by field. Values that need more
        // than 64 significand bits are rounded to nearest, as an x87 store would do.
        std::uint16_t SignExp = std::signbit(Value) ? 0x8000 : 0;
        std::uint64_t Mant = 0;
        if (std::isnan(Value)) {
            SignExp |= 0x7FFF;
            Mant = 0xC000000000000000ULL;
        } else if (std::isinf(Value)) {
            SignExp |= 0x7FFF;
            Mant = 0x8000000000000000ULL;
        } else if (Value != 0) {
            int Exp = 0;
            long double Frac = std::frexp(std::fabs(Value), &Exp); // [0.5, 1)
            int Biased = Exp - 1 + 16383;
            if (Biased <= 0) {
                Frac = std::ldexp(Frac, Biased - 1);
                Biased = 0;
            }
            Mant = static_cast<std::uint64_t>(std::nearbyint(std::ldexp(Frac, 64)));
            SignExp |= static_cast<std::uint16_t>(Biased);
        }
        for (int I = 0; I < 8; ++I)
            Out[I] = static_cast<std::uint8_t>(Mant >> (8 * I));
        Out[8] = static_cast<std::uint8_t>(SignExp);
        Out[9] = static_cast<std::uint8_t>(SignExp >> 8);
    }
    return Out;
}

TExtended DecodeExtended(const std::uint8_t* Bytes) {
    if constexpr (kNativeX87) {
        long double Value = 0;
        std::memcpy(&Value, Bytes, 10);
        return Value;
    } else {
        std::uint64_t Mant = 0;
        for (int I = 0; I < 8; ++I)
            Mant |= static_cast<std::uint64_t>(Bytes[I]) << (8 * I);
        const std::uint16_t SignExp = static_cast<std::uint16_t>(Bytes[8] | (Bytes[9] << 8));
        const int Exp = SignExp & 0x7FFF;
        const bool Negative = (SignExp & 0x8000) != 0;
        long double Value;
        if (Exp == 0x7FFF)
            Value = (Mant << 1) == 0 ? std::numeric_limits<long double>::infinity()
                                     : std::numeric_limits<long double>::quiet_NaN();
        else
            Value = std::ldexp(static_cast<long double>(Mant), (Exp == 0 ? 1 : Exp) - 16383 - 63);
        return Negative ? -Value : Value;
    }
}
