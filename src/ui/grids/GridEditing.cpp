#include "ui/grids/GridEditing.h"

#include "util/LocaleFormats.h"
#include "util/TextParsing.h"

#include <QLocale>

namespace {

void CopyTradeValues(const TTradeData& Source, TTradeData& Target) {
    Target.SymbolLeft = Source.SymbolLeft;
    Target.SymbolRight = Source.SymbolRight;
    Target.IsBuyer = Source.IsBuyer;
    Target.Date = Source.Date;
    Target.Timestamp = Source.Timestamp;
    Target.Qty = Source.Qty;
    Target.Price = Source.Price;
    Target.CommissionSymbol = Source.CommissionSymbol;
    Target.CommissionQty = Source.CommissionQty;
    Target.IsDeposit = Source.IsDeposit;
    Target.IsWithdrawal = Source.IsWithdrawal;
    Target.Modified = Source.Modified;
}

bool HasRequiredCells(TGridKind Kind, const QStringList& Cells) {
    auto Filled = [&](int C) { return !Cells.value(C).isEmpty(); };
    if (Kind == TGridKind::Trades)
        return Filled(0) && Cells.value(2).size() > 5 && Filled(3) && Filled(4);
    return Filled(0) && Cells.value(1).size() > 2 && Filled(2);
}

// Applies the rule of one column; returns whether the change affects the holdings.
bool ApplyCell(TGridKind Kind, TTradeData& E, int Column, const QString& Text) {
    if (Column == 0) {
        const TDateTime T = GridTextToDate(Text);
        if (T == E.Date)
            return false;
        E.Date = T;
        E.Timestamp = DateTimeToUnixSeconds(T) * 1000;
        if (Kind != TGridKind::Trades)
            E.Price = 0;
        E.PriceFIAT = 0;
        return true;
    }
    if (Kind == TGridKind::Deposits || Kind == TGridKind::Withdrawals) {
        // Withdrawals have the deposit columns without the FIAT price.
        const int DepositColumn = Kind == TGridKind::Withdrawals && Column >= 3 ? Column + 1 : Column;
        switch (DepositColumn) {
        case 1:
            E.SymbolLeft = Text;
            E.SymbolRight = FIATCurrency();
            return true;
        case 2:
            E.Qty = ParseFloatDef(Text, 0);
            return true;
        case 3:
            E.Price = ParseFloatDef(Text, 0);
            return false;
        case 4:
            E.Exchange = Text;
            return false;
        case 5:
            E.Comment = Text;
            return false;
        default:
            return false;
        }
    }
    switch (Column) {
    case 1: {
        const QString T = Text;
        E.IsBuyer = T.compare(QStringLiteral("Buy"), Qt::CaseInsensitive) == 0 ||
                    T.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0 ||
                    T.compare(QStringLiteral("Yes"), Qt::CaseInsensitive) == 0;
        return true;
    }
    case 2:
        SplitPair(Text.trimmed(), E.SymbolLeft, E.SymbolRight);
        return true;
    case 3:
        E.Qty = ParseFloatDef(Text, 0);
        return true;
    case 4:
        E.Price = ParseFloatDef(Text, 0);
        return true;
    case 5: {
        const QString S = Text.trimmed();
        const qsizetype Blank = S.indexOf(u' ');
        QString Amount;
        if (Blank >= 0) {
            E.CommissionSymbol = S.mid(Blank + 1).trimmed();
            Amount = S.left(Blank).trimmed();
        } else {
            E.CommissionSymbol = E.SymbolRight;
            Amount = S;
        }
        E.CommissionQty = ParseFloatDef(Amount, 0);
        return true;
    }
    case 6:
        E.Exchange = Text;
        return false;
    case 7:
        E.Comment = Text;
        return false;
    default:
        return false;
    }
}

} // namespace

TDateTime GridTextToDate(const QString& Text) {
    const QLocale L;
    const QString T = Text.trimmed();
    for (const QString& Format :
         {ShortDateFormat() + u' ' + LongTimeFormat(),
          ShortDateFormat() + u' ' + L.timeFormat(QLocale::ShortFormat), ShortDateFormat()}) {
        const QDateTime D = L.toDateTime(T, Format);
        if (D.isValid())
            return DateTimeFromQDateTime(D);
    }
    return NowLocal();
}

bool GridEditingDone(TLedger& Ledger, TGridKind Kind, const QStringList& Cells, int Column,
                     PTradeData& Entry) {
    Ledger.SetModified(true);
    TTradeData Old;
    if (Entry)
        CopyTradeValues(*Entry, Old);
    if (!HasRequiredCells(Kind, Cells))
        return false;
    if (!Entry) {
        auto New = std::make_unique<TTradeData>();
        New->Init();
        New->IsDeposit = Kind == TGridKind::Deposits;
        New->IsWithdrawal = Kind == TGridKind::Withdrawals;
        if (Kind != TGridKind::Trades)
            New->IsBuyer = Kind == TGridKind::Deposits;
        for (int C = 0; C < Cells.size(); ++C)
            ApplyCell(Kind, *New, C, Cells[C]);
        New->Modified = NowLocal();
        Entry = New.get();
        Ledger.AddTrade(std::move(New), true);
        return true;
    }
    const bool Changed = ApplyCell(Kind, *Entry, Column, Cells.value(Column));
    Entry->Modified = NowLocal();
    if (Changed)
        Ledger.UpdateTrade(&Old, Entry);
    return Changed;
}
