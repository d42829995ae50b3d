#pragma once

#include "util/DateConversion.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// How exchanges write dates, whole numbers and pairs in their answers and settings.

// Year-first date with optional time; fractions and zone letters ignored; 0 when unreadable.
TDateTime ISOToDateTime(const QString& Text);
// The digits before the first '.' or ','; 0 when they are not an integer.
std::int64_t DecimalTextToInt64(const QString& Text);

// A moment in Unix milliseconds as the ledger's local date, to the millisecond.
TDateTime UnixMsToLocalDate(std::int64_t Ms);
// An RFC 3339 time in Unix milliseconds; 0 when unreadable.
std::int64_t RFC3339ToUnixMs(const QString& Text);
// Pair items as typed ("btc/usdt, ETH-BTC, KCS_BTC, ethbtc") as BASE-QUOTE in capitals.
QStringList DashedPairItems(const QString& Pairs);
