#pragma once

#include "core/TradeData.h"

#include <memory>
#include <vector>

// The ordered list of owned ledger entries. Records keep their address while they are in the list.
// Storage is a list of blocks of pointers, so an insertion anywhere shifts at most one block
// instead of the whole list (exchange exports arrive newest first, imports in any order).
class TTradeList {
  public:
    int Count() const { return fCount; }
    bool IsEmpty() const { return fCount == 0; }
    PTradeData operator[](int Index) const;
    PTradeData Last() const { return fBlocks.back().back().get(); }

    void Insert(int Index, std::unique_ptr<TTradeData> Item);
    void Append(std::unique_ptr<TTradeData> Item) { Insert(fCount, std::move(Item)); }
    std::unique_ptr<TTradeData> Take(int Index);
    // Index of the record by identity, or -1. Hint is where to start looking (for example a date
    // search result); the search spreads out from there.
    int IndexOf(const TTradeData* Item, int Hint = -1) const;
    void Clear();
    void Reserve(int Count);

    template <class F> void ForEach(F&& Fn) const {
        int Index = 0;
        for (const auto& Block : fBlocks)
            for (const auto& Item : Block)
                Fn(Index++, Item.get());
    }

    // From the newest entry backwards until Fn returns true; returns whether it did.
    template <class F> bool ScanBackwards(F&& Fn) const {
        int Index = fCount;
        for (auto Block = fBlocks.rbegin(); Block != fBlocks.rend(); ++Block)
            for (auto Item = Block->rbegin(); Item != Block->rend(); ++Item)
                if (Fn(--Index, Item->get()))
                    return true;
        return false;
    }

  private:
    static constexpr size_t kBlockMax = 1024;
    using TBlock = std::vector<std::unique_ptr<TTradeData>>;

    // Block holding Index and the index within it.
    std::pair<size_t, size_t> Locate(int Index) const;
    void RenumberFrom(size_t Block);

    std::vector<TBlock> fBlocks;
    std::vector<int> fStarts; // index of the first entry of each block
    int fCount = 0;
};
