#include "ui/grids/GridLayout.h"

#include "util/LocaleFormats.h"
#include "util/NumberFormat.h"

#include <algorithm>

const std::vector<TGridColumn>& GridColumns(TGridKind Kind) {
    static const std::vector<TGridColumn> Deposits = {{QStringLiteral("Date"), 120, false},
                                                      {QStringLiteral("Symbol"), 70, false},
                                                      {QStringLiteral("Qantity"), 140, true},
                                                      {QStringLiteral("FIAT Price"), 120, true},
                                                      {QStringLiteral("Exchange"), -1, false},
                                                      {QStringLiteral("Comment"), 200, false},
                                                      {QString(), -1, false}};
    static const std::vector<TGridColumn> Withdrawals = {
        {QStringLiteral("Date"), 120, false},    {QStringLiteral("Symbol"), 70, false},
        {QStringLiteral("Qantity"), 140, true},  {QStringLiteral("Exchange"), -1, false},
        {QStringLiteral("Comment"), 200, false}, {QString(), -1, false}};
    static const std::vector<TGridColumn> Trades = {{QStringLiteral("Date"), 120, false},
                                                    {QStringLiteral("Buy / Sell"), 80, false},
                                                    {QStringLiteral("Trade pair"), 90, false},
                                                    {QStringLiteral("Qantity"), 120, true},
                                                    {QStringLiteral("Price"), 120, true},
                                                    {QStringLiteral("Fee"), 140, false},
                                                    {QStringLiteral("Exchange"), -1, false},
                                                    {QStringLiteral("Comment"), 200, false},
                                                    {QString(), -1, false}};
    switch (Kind) {
    case TGridKind::Deposits:
        return Deposits;
    case TGridKind::Withdrawals:
        return Withdrawals;
    default:
        return Trades;
    }
}

int CommentColumn(TGridKind Kind) {
    return static_cast<int>(GridColumns(Kind).size()) - 2;
}

int DataColumn(TGridKind Kind) {
    return static_cast<int>(GridColumns(Kind).size()) - 1;
}

QString RowCellText(TGridKind Kind, const TTradeData& E, int Column) {
    if (Column == DataColumn(Kind))
        return QString::number(reinterpret_cast<quintptr>(&E));
    if (Column == 0)
        return FormatDateTimeLocale(E.Date, true);
    switch (Kind) {
    case TGridKind::Withdrawals:
        // The deposit columns without the FIAT price.
        return RowCellText(TGridKind::Deposits, E, Column >= 3 ? Column + 1 : Column);
    case TGridKind::Deposits:
        switch (Column) {
        case 1:
            return E.SymbolLeft;
        case 2:
            return FormatFixed(E.Qty, 8);
        case 3:
            return E.Price > 0 ? FormatFixed(E.Price, 2) : QString();
        case 4:
            return E.Exchange;
        case 5:
            return E.Comment;
        }
        break;
    default:
        switch (Column) {
        case 1:
            return E.IsBuyer ? QStringLiteral("Buy") : QStringLiteral("Sell");
        case 2:
            return E.SymbolLeft + QStringLiteral(" / ") + E.SymbolRight;
        case 3:
            return FormatFixed(E.Qty, 8);
        case 4:
            return FormatFixed(E.Price, 8);
        case 5:
            return FormatFixed(E.CommissionQty, 8) + u' ' + E.CommissionSymbol;
        case 6:
            return E.Exchange;
        case 7:
            return E.Comment;
        }
        break;
    }
    return {};
}

int TradesPageStart(const TLedger& Ledger, int Page) {
    const int M = Page * TradesPageSize;
    if (M >= Ledger.TradesList.Count())
        return 0;
    int Counted = 0;
    int Start = 0;
    const bool Found = Ledger.TradesList.ScanBackwards([&](int Index, const TTradeData* T) {
        if (T->IsDeposit || T->IsWithdrawal)
            return false;
        if (++Counted < M)
            return false;
        Start = Index;
        return true;
    });
    return Found ? Start : 0;
}

int FitCommentWidth(int GridWidth, int VisibleScrollBarWidth, const std::vector<int>& ColumnWidths) {
    int W = GridWidth - 4 - VisibleScrollBarWidth;
    if (ColumnWidths.size() >= 3)
        for (size_t C = 0; C + 2 < ColumnWidths.size(); ++C)
            W -= ColumnWidths[C];
    return std::max(W, 100);
}

std::vector<PTradeData> GridEntries(const TLedger& Ledger, TGridKind Kind, int PageStart) {
    std::vector<PTradeData> Rows;
    Ledger.TradesList.ForEach([&](int Index, TTradeData* T) {
        if (T->IsDeposit) {
            if (Kind == TGridKind::Deposits)
                Rows.push_back(T);
        } else if (T->IsWithdrawal) {
            if (Kind == TGridKind::Withdrawals)
                Rows.push_back(T);
        } else if (Kind == TGridKind::Trades && Index >= PageStart &&
                   Rows.size() < static_cast<size_t>(TradesPageSize)) {
            Rows.push_back(T);
        }
    });
    return Rows;
}
