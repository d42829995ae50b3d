#pragma once

#include "core/Ledger.h"

#include <QStringList>

// Entries that earlier updates stored under an exchange's own code ("XBT" from Kraken, "UST" from
// Bitfinex) take the common code, so that one coin is held under one name and priced. Holdings follow.
// One sentence per rename: "119 Kraken entries renamed from XBT to BTC"; none when nothing changed.
QStringList RenameExchangeCodes(TLedger& Ledger);
