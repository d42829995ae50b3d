#pragma once

#include <array>
#include <cstdint>
#include <limits>

// Quantities, prices and amounts keep at least 64 significand bits everywhere; on x86-64 this is the x87
// 80-bit format, which the ledger file stores as its 10 data bytes.
using TExtended = long double;

static_assert(std::numeric_limits<TExtended>::digits >= 64,
              "long double must keep at least 64 significand bits for quantities and prices");

using TExtendedBytes = std::array<std::uint8_t, 10>;

// Little-endian 80-bit double-extended: bytes 0-7 the significand with explicit integer bit,
// bytes 8-9 the sign and the 15-bit exponent biased by 16383.
TExtendedBytes EncodeExtended(TExtended Value);
TExtended DecodeExtended(const std::uint8_t* Bytes);
