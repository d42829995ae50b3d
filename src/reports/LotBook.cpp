#include "reports/LotBook.h"

#include <QDate>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// A cost that is not a number counts as the cheapest, so the order stays strict.
TExtended HifoKey(TExtended UnitCost) {
    return std::isnan(UnitCost) ? -std::numeric_limits<TExtended>::infinity() : UnitCost;
}

bool Positive(TExtended Qty) {
    return Qty > 0 && std::isfinite(Qty);
}

QString PoolKey(const QString& Sym, const QString& Pool) {
    QString Key = Sym;
    Key += QChar(0x1f);
    Key += Pool;
    return Key;
}

} // namespace

bool TLotBook::Before(const TPiece& A, const TPiece& B) const {
    if (fOrder == moHIFO) {
        const TExtended KA = HifoKey(A.Lot.UnitCost);
        const TExtended KB = HifoKey(B.Lot.UnitCost);
        if (KA != KB)
            return KA > KB;
    } else if (A.Lot.Seq != B.Lot.Seq) {
        return fOrder == moLIFO ? A.Lot.Seq > B.Lot.Seq : A.Lot.Seq < B.Lot.Seq;
    }
    if (A.Lot.Seq != B.Lot.Seq)
        return A.Lot.Seq < B.Lot.Seq;
    return A.Id < B.Id;
}

std::vector<TLotBook::TPiece>& TLotBook::Pool(const QString& Sym, const QString& PoolName) {
    return fPools[PoolKey(Sym, PoolName)];
}

void TLotBook::Push(std::vector<TPiece>& Pieces, TPiece Piece) {
    Pieces.push_back(std::move(Piece));
    if (!fScan)
        std::push_heap(Pieces.begin(), Pieces.end(), Later());
}

TLotBook::TPiece* TLotBook::Next(std::vector<TPiece>& Pieces) {
    if (Pieces.empty())
        return nullptr;
    if (!fScan)
        return &Pieces.front(); // the heap's top
    return &*std::min_element(Pieces.begin(), Pieces.end(),
                              [this](const TPiece& A, const TPiece& B) { return Before(A, B); });
}

void TLotBook::DropNext(std::vector<TPiece>& Pieces, TPiece* Taken) {
    if (fScan) {
        Pieces.erase(Pieces.begin() + (Taken - Pieces.data()));
        return;
    }
    std::pop_heap(Pieces.begin(), Pieces.end(), Later());
    Pieces.pop_back();
}

void TLotBook::Add(const QString& Sym, const QString& PoolName, TLot Lot) {
    if (!Positive(Lot.Qty))
        return;
    Push(Pool(Sym, PoolName), {std::move(Lot), fNextId++});
}

template <class Fn>
TExtended TLotBook::TakeEach(const QString& Sym, const QString& PoolName, TExtended Qty, Fn&& Taken) {
    if (!Positive(Qty))
        return 0;
    std::vector<TPiece>& Pieces = Pool(Sym, PoolName);
    while (Qty > 0) {
        TPiece* Piece = Next(Pieces);
        if (!Piece)
            break;
        TLot& Lot = Piece->Lot;
        if (Qty >= Lot.Qty) {
            Qty -= Lot.Qty;
            Taken(Lot, Lot.Qty);
            DropNext(Pieces, Piece);
        } else {
            Taken(Lot, Qty);
            Lot.Qty -= Qty;
            Qty = 0;
        }
    }
    return Qty;
}

TExtended TLotBook::Take(const QString& Sym, const QString& PoolName, TExtended Qty, TSlices* Out) {
    return TakeEach(Sym, PoolName, Qty, [Out](const TLot& Lot, TExtended Part) {
        if (Out)
            Out->push_back({Part, Lot.Date, Part * Lot.UnitCost, Lot.Note});
    });
}

TExtended TLotBook::Move(const QString& Sym, const QString& From, const QString& To, TExtended Qty) {
    if (From == To)
        return 0;
    std::vector<TLot> Moved;
    const TExtended Short = TakeEach(Sym, From, Qty, [&Moved](const TLot& Lot, TExtended Part) {
        Moved.push_back(Lot);
        Moved.back().Qty = Part;
    });
    for (TLot& Lot : Moved)
        Add(Sym, To, std::move(Lot));
    return Short;
}

bool HeldLongerThan(TDateTime Acquired, TDateTime Sold, int Months) {
    if (Months < 0 || !std::isfinite(Acquired) || !std::isfinite(Sold))
        return false;
    return DateOf(Sold) > DateOf(Acquired).addMonths(Months); // addMonths clamps a month-end
}
