#pragma once

#include "core/Ledger.h"

#include <cstdint>
#include <memory>
#include <vector>

// Where an exchange load continues: the newest ledger entries of that exchange. Exchange names
// compare without regard to case. User-interface thread.
// The newest entry of the exchange, or nullptr. Pair, when given, is matched against SymbolLeft
// followed by SymbolRight, without regard to case.
const TTradeData* NewestEntry(const TLedger& Ledger, const QString& Exchange, bool SkipTransfers,
                              const QString& Pair = {});
TDateTime LastTradeDate(const TLedger& Ledger, const QString& Exchange);
QString LastTradeOrderId(const TLedger& Ledger, const QString& Exchange, const QString& Pair);
// The newest entry's moment in Unix seconds (its local Date converted to UTC); 0 when there is none.
// The Date, not the stored Timestamp: entries typed in a grid, imported or edited keep a Timestamp in
// another unit, while every source fills the Date the same way.
std::int64_t LastTradeUnixSeconds(const TLedger& Ledger, const QString& Exchange, bool SkipTransfers);
int ExchangeTradeCount(const TLedger& Ledger, const QString& Exchange);
// An entry with exactly this date, this order id and this exchange is in the ledger.
bool TradeExists(const TLedger& Ledger, const QString& OrderId, const QString& Exchange, TDateTime Date);

// Adds the entries one load of an exchange gave, in one go, and returns how many were new. Skipped:
// an entry the ledger (or this batch) holds with the same order id and date, and an entry equal to a
// held entry of the exchange in second, pair, side, kind, quantity and price, which is the same fill
// under another id (an exchange's two APIs number them differently). Each held entry stands for one
// loaded entry only, so equal fills within one second are all kept. AddedIds, when given, receives
// the IDs of the entries added.
int AddLoadedEntries(TLedger& Ledger, const QString& Exchange,
                     std::vector<std::unique_ptr<TTradeData>> Entries,
                     std::vector<std::int32_t>* AddedIds = nullptr);

// Which of Entries the ledger holds already, by the rule the import adds by (its own id, else its
// contents); the ledger is only read.
std::vector<bool> HeldAmong(const TLedger& Ledger, const std::vector<std::unique_ptr<TTradeData>>& Entries);
struct TAddResult {
    int Added = 0;
    int Held = 0;
};
// Adds imported entries, except those the ledger holds already: the same trade id and exchange, or the
// same second, pair, side, kind, quantity and price on any exchange (the same fill typed or loaded
// before). Each held entry stands for one imported entry, so equal rows of one file are all kept the
// first time and all recognised the next.
TAddResult AddImportedEntries(TLedger& Ledger, std::vector<std::unique_ptr<TTradeData>> Entries);
