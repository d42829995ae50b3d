#pragma once

#include "util/DateConversion.h"
#include "util/Extended.h"
#include "util/TextHash.h"

#include <QString>
#include <cstdint>
#include <unordered_map>
#include <vector>

enum TMatchOrder { moFIFO = 0, moLIFO = 1, moHIFO = 2 };

// What is left of one acquisition in one pool.
struct TLot {
    TExtended Qty = 0;
    TExtended UnitCost = 0; // FIAT per unit, the buy's fee included
    TDateTime Date = 0;     // acquired
    std::int64_t Seq = 0;   // acquisition order: the acquiring entry's ledger index
    QString Note;           // what its cost lacks ("no price for BTC on 2018-01-04"), else empty
};

// A quantity taken from one lot.
struct TSlice {
    TExtended Qty = 0;
    TDateTime Acquired = 0;
    TExtended Cost = 0;
    QString Note;
};
using TSlices = std::vector<TSlice>;

// The lots of every asset, kept apart by pool (one pool for all, or one per exchange). A disposal
// takes from its own pool in the matching order: FIFO the earliest acquisition, LIFO the latest,
// HIFO the dearest per unit (the earlier of two equal ones first). A transfer moves lots from one pool
// to another; they keep their date, cost and place in the order.
class TLotBook {
  public:
    // Scan: each pool a plain list searched whole for every lot taken; slow, kept to check the heaps by.
    explicit TLotBook(int Order, bool Scan = false) : fOrder(Order), fScan(Scan) {}

    // Lots of no quantity, or of a quantity that is not a number, are not kept.
    void Add(const QString& Sym, const QString& Pool, TLot Lot);
    // Takes up to Qty from the pool, appending what it took to Out (may be null); returns what the lots
    // could not cover.
    TExtended Take(const QString& Sym, const QString& Pool, TExtended Qty, TSlices* Out);
    // Moves up to Qty from one pool to another; returns what the lots could not cover.
    TExtended Move(const QString& Sym, const QString& From, const QString& To, TExtended Qty);

  private:
    struct TPiece {
        TLot Lot;
        std::int64_t Id; // pieces of one acquisition in one pool: the older first
    };
    bool Before(const TPiece& A, const TPiece& B) const; // A is taken before B
    // The heap's order: the piece taken next on top.
    auto Later() const {
        return [this](const TPiece& A, const TPiece& B) { return Before(B, A); };
    }
    std::vector<TPiece>& Pool(const QString& Sym, const QString& Pool);
    void Push(std::vector<TPiece>& Pieces, TPiece Piece);
    // The piece taken next, or null when the pool is empty.
    TPiece* Next(std::vector<TPiece>& Pieces);
    // Removes Taken, the piece Next gave, once it is used up.
    void DropNext(std::vector<TPiece>& Pieces, TPiece* Taken);
    template <class Fn>
    TExtended TakeEach(const QString& Sym, const QString& Pool, TExtended Qty, Fn&& Taken);

    int fOrder;
    bool fScan;
    std::int64_t fNextId = 0;
    std::unordered_map<QString, std::vector<TPiece>, TTextHash> fPools; // by asset and pool
};

// Whether a lot acquired at Acquired and sold at Sold (local date-times) was held longer than Months
// calendar months: the sale's day is after the acquisition's day plus Months months, a month-end
// clamped (31 January + 1 month is 28 or 29 February). Months < 0: no period is long enough.
bool HeldLongerThan(TDateTime Acquired, TDateTime Sold, int Months);
