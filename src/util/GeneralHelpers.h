#pragma once

#include <QString>
#include <cstdint>

inline const QString AppTitle = QStringLiteral("Tallyvane");

// The program's own version, major.minor.release, taken from the build.
QString GetAppVersion();
// "1.2.3" with Digits = 3 gives 1002003; anything that does not end up as a decimal integer gives 0.
std::int32_t VersionToInt(int Digits, const QString& Version);
QString CurrencyCodeToSign(const QString& Code);
QString CurrencySignToCode(const QString& Sign);
// A new random GUID: 36 upper-case hexadecimal characters in groups of 8-4-4-4-12, no braces.
QString NewGUIDString();
