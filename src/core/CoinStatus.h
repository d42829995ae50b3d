#pragma once

#include "util/Extended.h"
#include "util/TextHash.h"

#include <QString>
#include <memory>
#include <unordered_map>
#include <vector>

// One coin of the holdings.
class TCoinStatus {
  public:
    TCoinStatus(const QString& ASym, TExtended Value) : Sym(ASym), Qty(Value) {}

    QString Sym;
    TExtended Qty = 0;
    TExtended ChangeFIAT = 0;
    TExtended ChangeBTC = 0;
    TExtended PriceFIAT = 0; // 0: no price known
    TExtended PriceBTC = 0;
    bool Visible = true;

    // A coin without a price is never small.
    bool IsSmallValue() const { return PriceFIAT > 0 && Qty * PriceFIAT < 10; }
    TExtended TotalPriceFIAT() const { return PriceFIAT * Qty; }
    TExtended TotalPriceBTC() const { return PriceBTC * Qty; }
};

// Symbol (exact, case-sensitive) to coin; owns its coins. Coins are never removed one by one, and
// enumeration keeps the order in which they were added, so a saved ledger is written the same way
// every time.
class TFundsList {
  public:
    TCoinStatus* Find(const QString& Sym) const {
        const auto It = fIndex.find(Sym);
        return It == fIndex.end() ? nullptr : It->second;
    }
    TCoinStatus* Add(std::unique_ptr<TCoinStatus> Coin) {
        TCoinStatus* Raw = Coin.get();
        fIndex.emplace(Raw->Sym, Raw);
        fCoins.push_back(std::move(Coin));
        return Raw;
    }
    void Clear() {
        fIndex.clear();
        fCoins.clear();
    }
    size_t Count() const { return fCoins.size(); }
    auto begin() const { return fCoins.begin(); }
    auto end() const { return fCoins.end(); }

  private:
    std::vector<std::unique_ptr<TCoinStatus>> fCoins;
    std::unordered_map<QString, TCoinStatus*, TTextHash> fIndex;
};
