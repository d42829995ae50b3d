#pragma once

#include "util/Extended.h"

#include <QString>

// Fixed-point text with the user's locale decimal separator and no thousands separator, correctly
// rounded from the full extended value (printf would follow the C locale and take a double).
QString FormatFixed(TExtended Value, int Decimals);
// FormatFixed appended to Out, with the decimal point given: for writers of many numbers.
void AppendFixed(QString& Out, TExtended Value, int Decimals, const QString& DecimalPoint);

QString FormatNumber(int Decimals, bool WithPlus, TExtended Value);
QString FormatSatoshi(TExtended Value);
QString FormatAmount(const QString& Sym, int Decimals, TExtended Value, TExtended Threshold);

inline const QString BitcoinSign = QStringLiteral("\u0243");
