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

// A fee cell: "2.7", "2.7 EUR", "0.001 BNB": an amount, then its coin after a blank; nothing for any
// other text ("0.00000000 EUR2.7" is no fee).
struct TFeeCell {
    TExtended Amount = 0;
    QString Coin; // empty: the pair's quote
};
std::optional<TFeeCell> ReadFeeCell(const QString& Text) {
    const QStringList Parts = Text.simplified().split(u' ', Qt::SkipEmptyParts);
    if (Parts.isEmpty() || Parts.size() > 2)
        return std::nullopt;
    const std::optional<TExtended> Amount = ParseTypedNumber(Parts[0]);
    if (!Amount || *Amount < 0)
        return std::nullopt;
    TFeeCell Fee{*Amount, {}};
    if (Parts.size() == 2) {
        bool Letter = false;
        for (const QChar C : Parts[1]) {
            if (!C.isLetterOrNumber())
                return std::nullopt;
            Letter = Letter || C.isLetter();
        }
        if (!Letter)
            return std::nullopt;
        Fee.Coin = Parts[1].toUpper();
    }
    return Fee;
}

// Applies the rule of one column; returns whether the change affects the holdings.
bool ApplyCell(TGridKind Kind, TTradeData& E, int Column, const QString& Text) {
    if (Column == 0) {
        const TDateTime T = GridTextToDate(Text).value_or(E.Date); // refused before it comes here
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
            E.Qty = ParseTypedNumber(Text).value_or(0);
            return true;
        case 3:
            E.Price = ParseTypedNumber(Text).value_or(0);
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
    case 1:
        E.IsBuyer = ParseSide(Text).value_or(E.IsBuyer); // refused before it comes here
        return true;
    case 2:
        SplitPair(Text.trimmed(), E.SymbolLeft, E.SymbolRight);
        return true;
    case 3:
        E.Qty = ParseTypedNumber(Text).value_or(0);
        return true;
    case 4:
        E.Price = ParseTypedNumber(Text).value_or(0);
        return true;
    case 5: {
        // Refused before it comes here when it is not an amount with its coin; empty is no fee.
        const TFeeCell Fee = ReadFeeCell(Text).value_or(TFeeCell{});
        E.CommissionSymbol = Fee.Coin.isEmpty() ? E.SymbolRight : Fee.Coin;
        E.CommissionQty = Fee.Amount;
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

std::optional<TDateTime> GridTextToDate(const QString& Text) {
    const QLocale L;
    const QString T = Text.trimmed();
    // The short date as shown, with two-digit years, and without leading zeros (1.3.21).
    const QString ShortDate = ShortDateFormat();
    QString Lenient = ShortDate;
    Lenient.replace(QStringLiteral("dd"), QStringLiteral("d"))
        .replace(QStringLiteral("MM"), QStringLiteral("M"));
    const QStringList Times{LongTimeFormat(), L.timeFormat(QLocale::ShortFormat)};
    for (const QString& Full : {ShortDate, Lenient}) {
        QString TwoDigits = Full;
        TwoDigits.replace(QStringLiteral("yyyy"), QStringLiteral("yy"));
        for (const QString& Date : {Full, TwoDigits}) {
            // Two-digit years are this century's (Qt reads them as the 1900s).
            const int Century = Date == TwoDigits && Date != Full ? 100 : 0;
            for (const QString& Time : Times) {
                const QDateTime D = L.toDateTime(T, Date + u' ' + Time);
                if (D.isValid())
                    return DateTimeFromQDateTime(D.addYears(Century));
            }
            const QDate D = L.toDate(T, Date);
            if (D.isValid())
                return EncodeDateTime(D.addYears(Century));
        }
    }
    // ISO 8601, whatever the locale.
    for (const char* Format :
         {"yyyy-MM-dd HH:mm:ss", "yyyy-MM-dd HH:mm", "yyyy-MM-ddTHH:mm:ss", "yyyy-MM-ddTHH:mm"}) {
        const QDateTime D = QDateTime::fromString(T, QString::fromLatin1(Format));
        if (D.isValid())
            return DateTimeFromQDateTime(D);
    }
    const QDate D = QDate::fromString(T, QStringLiteral("yyyy-MM-dd"));
    if (D.isValid())
        return EncodeDateTime(D);
    return std::nullopt;
}

QList<int> MissingCells(TGridKind Kind, const QStringList& Cells) {
    QList<int> Missing;
    const QList<int> Required = Kind == TGridKind::Trades ? QList<int>{0, 1, 2, 3, 4} : QList<int>{0, 1, 2};
    for (const int C : Required)
        if (Cells.value(C).trimmed().isEmpty())
            Missing << C;
    return Missing;
}

QString GridCellRefusal(TGridKind Kind, int Column, const QString& Text) {
    const QString T = Text.trimmed();
    // The symbol of a deposit or withdrawal, the pair of a trade: a row without one counts for no coin.
    if (Kind != TGridKind::Trades && Column == 1 && T.isEmpty())
        return QStringLiteral("A symbol is needed (BTC).");
    if (Kind == TGridKind::Trades && Column == 1 && !ParseSide(T))
        return T.isEmpty() ? QStringLiteral("Buy or Sell is needed.")
                           : QStringLiteral("\u201c%1\u201d is not a side: type Buy or Sell.").arg(T);
    if (Kind == TGridKind::Trades && Column == 2) {
        QString Left, Right;
        SplitPair(T, Left, Right);
        if (T.isEmpty())
            return QStringLiteral("A pair is needed: type it as BTC/EUR.");
        if (Left.isEmpty() || Right.isEmpty())
            return QStringLiteral("\u201c%1\u201d is not a pair: type it as BTC/EUR.").arg(T);
    }
    if (Column == 0) {
        if (T.isEmpty())
            return QStringLiteral("A date is needed.");
        if (GridTextToDate(T))
            return {};
        const QString Example = QLocale().toString(QDate(2021, 3, 1), ShortDateFormat());
        return QStringLiteral("\u201c%1\u201d is not a date: type it as %2 or 2021-03-01, with a time if you "
                              "like (2021-03-01 14:30).")
            .arg(T, Example);
    }
    // The number columns: quantity, price and fee of trades; quantity and FIAT price of deposits and
    // withdrawals (which have no price column).
    enum { None, Quantity, Price, Fee } What = None;
    if (Kind == TGridKind::Trades)
        What = Column == 3 ? Quantity : Column == 4 ? Price : Column == 5 ? Fee : None;
    else
        What = Column == 2 ? Quantity : (Column == 3 && Kind == TGridKind::Deposits) ? Price : None;
    if (What == Quantity && T.isEmpty())
        return QStringLiteral("A quantity is needed: type a number above 0.");
    if (What == None || T.isEmpty())
        return {};
    if (What == Fee)
        return ReadFeeCell(T)
                   ? QString()
                   : QStringLiteral("\u201c%1\u201d is not a fee: type an amount, and its symbol after a "
                                    "blank if it is not the pair's second coin (2.7, 2.7 EUR, 0.5 BNB).")
                         .arg(T);
    const std::optional<TExtended> Value = ParseTypedNumber(T);
    if (What == Quantity && !(Value && *Value > 0))
        return QStringLiteral("\u201c%1\u201d is not a quantity: type a number above 0, as %2.")
            .arg(T, TypedNumberForms());
    if (What == Price && !(Value && *Value >= 0))
        return QStringLiteral("\u201c%1\u201d is not a price: type a number, as %2.")
            .arg(T, TypedNumberForms());
    return {};
}

bool GridEditingDone(TLedger& Ledger, TGridKind Kind, const QStringList& Cells, int Column, PTradeData& Entry,
                     QString* Refused) {
    // A new row's cells may stay empty while it is typed; nothing else is taken that is not a value.
    const bool StillEmpty = !Entry && Cells.value(Column).trimmed().isEmpty();
    if (const QString Why = StillEmpty ? QString() : GridCellRefusal(Kind, Column, Cells.value(Column));
        !Why.isEmpty()) {
        if (Refused)
            *Refused = Why;
        return false;
    }
    Ledger.SetModified(true);
    TTradeData Old;
    if (Entry)
        CopyTradeValues(*Entry, Old);
    if (!MissingCells(Kind, Cells).isEmpty())
        return false; // a new row waits, marked, until it is complete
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
