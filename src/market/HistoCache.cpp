/*
 * Maps FIAT currency to date to symbol to price, made by Ensure and dropped by Clear. Until Ensure
 * has run, Get misses and Store discards.
 */
#include "market/HistoCache.h"

void THistoCache::Ensure() {
    if (!fCache)
        fCache.emplace();
}

TExtended THistoCache::Get(const QString& Fiat, const QString& Sym, TDateTime Date) const {
    if (Date == 0 || !fCache)
        return 0;
    const auto ByFiat = fCache->find(Fiat);
    if (ByFiat == fCache->end())
        return 0;
    const auto ByDate = ByFiat->second.find(Date);
    if (ByDate == ByFiat->second.end())
        return 0;
    const auto Price = ByDate->second.find(Sym);
    return Price == ByDate->second.end() ? 0 : Price->second;
}

void THistoCache::Store(const QString& Fiat, const QString& Sym, TExtended Value, TDateTime Date) {
    // Get reports a miss as 0, so a stored 0 would read the same as nothing and is skipped.
    if (Date == 0 || Value == 0 || !fCache)
        return;
    (*fCache)[Fiat][Date][Sym] = Value;
}
