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
    case 1:
        E.IsBuyer = ParseSide(Text).value_or(E.IsBuyer); // refused before it comes here
        return true;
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
    const QString Amount = What == Fee ? T.section(u' ', 0, 0) : T;
    const std::optional<TExtended> Value = TryParseFloat(Amount);
    if (What == Quantity && !(Value && *Value > 0))
        return QStringLiteral("\u201c%1\u201d is not a quantity: type a number above 0.").arg(T);
    if (What == Price && !(Value && *Value >= 0))
        return QStringLiteral("\u201c%1\u201d is not a price: type a number.").arg(T);
    if (What == Fee && !(Value && *Value >= 0))
        return QStringLiteral("\u201c%1\u201d is not a fee: type an amount and its symbol (0.5 BNB).").arg(T);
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
