#include "core/TradeList.h"

#include <algorithm>
#include <stdexcept>

std::pair<size_t, size_t> TTradeList::Locate(int Index) const {
    // The last block is the common case (appends, the newest entries).
    if (!fStarts.empty() && Index >= fStarts.back())
        return {fStarts.size() - 1, static_cast<size_t>(Index - fStarts.back())};
    const auto It = std::upper_bound(fStarts.begin(), fStarts.end(), Index);
    const size_t Block = static_cast<size_t>(It - fStarts.begin()) - 1;
    return {Block, static_cast<size_t>(Index - fStarts[Block])};
}

PTradeData TTradeList::operator[](int Index) const {
    if (Index < 0 || Index >= fCount)
        throw std::out_of_range("ledger index out of range");
    const auto [B, I] = Locate(Index);
    return fBlocks[B][I].get();
}

void TTradeList::RenumberFrom(size_t Block) {
    int Start = Block == 0 ? 0 : fStarts[Block - 1] + static_cast<int>(fBlocks[Block - 1].size());
    for (size_t B = Block; B < fBlocks.size(); ++B) {
        fStarts[B] = Start;
        Start += static_cast<int>(fBlocks[B].size());
    }
}

void TTradeList::Insert(int Index, std::unique_ptr<TTradeData> Item) {
    if (Index < 0 || Index > fCount)
        throw std::out_of_range("ledger insert position out of range");
    // Appends open a new block when the last one is full, so a ledger built in date order keeps
    // its blocks full.
    if (fBlocks.empty() || (Index == fCount && fBlocks.back().size() >= kBlockMax)) {
        fStarts.push_back(fCount);
        fBlocks.emplace_back();
        fBlocks.back().reserve(kBlockMax);
    }
    size_t B, I;
    if (Index == fCount) {
        B = fBlocks.size() - 1;
        I = fBlocks[B].size();
    } else {
        std::tie(B, I) = Locate(Index);
    }
    TBlock& Block = fBlocks[B];
    Block.insert(Block.begin() + static_cast<std::ptrdiff_t>(I), std::move(Item));
    ++fCount;
    if (Block.size() > kBlockMax) {
        // Split: the upper half becomes a new block right after this one.
        TBlock Upper;
        Upper.reserve(kBlockMax);
        const auto Mid = Block.begin() + static_cast<std::ptrdiff_t>(Block.size() / 2);
        std::move(Mid, Block.end(), std::back_inserter(Upper));
        Block.erase(Mid, Block.end());
        fBlocks.insert(fBlocks.begin() + static_cast<std::ptrdiff_t>(B) + 1, std::move(Upper));
        fStarts.insert(fStarts.begin() + static_cast<std::ptrdiff_t>(B) + 1, 0);
    }
    RenumberFrom(B + 1);
}

std::unique_ptr<TTradeData> TTradeList::Take(int Index) {
    if (Index < 0 || Index >= fCount)
        throw std::out_of_range("ledger index out of range");
    const auto [B, I] = Locate(Index);
    TBlock& Block = fBlocks[B];
    std::unique_ptr<TTradeData> Item = std::move(Block[I]);
    Block.erase(Block.begin() + static_cast<std::ptrdiff_t>(I));
    --fCount;
    if (Block.empty() && fBlocks.size() > 1) {
        fBlocks.erase(fBlocks.begin() + static_cast<std::ptrdiff_t>(B));
        fStarts.erase(fStarts.begin() + static_cast<std::ptrdiff_t>(B));
        RenumberFrom(B);
    } else {
        RenumberFrom(B + 1);
    }
    return Item;
}

int TTradeList::IndexOf(const TTradeData* Item, int Hint) const {
    // Look around the hint first; a full scan is the fallback.
    if (Hint >= 0 && Hint < fCount) {
        for (int Dist = 0; Dist <= 64; ++Dist) {
            if (Hint + Dist < fCount && (*this)[Hint + Dist] == Item)
                return Hint + Dist;
            if (Dist > 0 && Hint - Dist >= 0 && (*this)[Hint - Dist] == Item)
                return Hint - Dist;
        }
    }
    int Found = -1;
    ForEach([&](int Index, const TTradeData* Entry) {
        if (Found < 0 && Entry == Item)
            Found = Index;
    });
    return Found;
}

void TTradeList::Clear() {
    fBlocks.clear();
    fStarts.clear();
    fCount = 0;
}

void TTradeList::Reserve(int Count) {
    fStarts.reserve(static_cast<size_t>(Count) / kBlockMax + 1);
}
