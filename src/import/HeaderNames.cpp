#include "import/HeaderNames.h"

#include <QRegularExpression>

namespace {
// What exports and spreadsheets call each field, as Normalised() writes it.
const QHash<QString, QStringList>& Synonyms() {
    static const QHash<QString, QStringList> Table{
        {QStringLiteral("Trade ID"),
         {QStringLiteral("tradeid"), QStringLiteral("id"), QStringLiteral("txid"),
          QStringLiteral("transactionid"), QStringLiteral("orderid"), QStringLiteral("orderuuid"),
          QStringLiteral("uuid"), QStringLiteral("refid")}},
        {QStringLiteral("Date"),
         {QStringLiteral("date"), QStringLiteral("time"), QStringLiteral("datetime"),
          QStringLiteral("timestamp"), QStringLiteral("utctime"), QStringLiteral("createdat"),
          QStringLiteral("closed")}},
        {QStringLiteral("Buy / Sell"),
         {QStringLiteral("buysell"), QStringLiteral("side"), QStringLiteral("type"),
          QStringLiteral("ordertype"), QStringLiteral("direction"), QStringLiteral("tradetype")}},
        {QStringLiteral("Pair"),
         {QStringLiteral("pair"), QStringLiteral("market"), QStringLiteral("symbol"),
          QStringLiteral("currencypair"), QStringLiteral("instrument"), QStringLiteral("product")}},
        {QStringLiteral("Quantity"),
         {QStringLiteral("quantity"), QStringLiteral("amount"), QStringLiteral("qty"),
          QStringLiteral("volume"), QStringLiteral("vol"), QStringLiteral("size"), QStringLiteral("executed"),
          QStringLiteral("filled")}},
        {QStringLiteral("Price"),
         {QStringLiteral("price"), QStringLiteral("rate"), QStringLiteral("unitprice"),
          QStringLiteral("averageprice"), QStringLiteral("avgprice")}},
        {QStringLiteral("Fee"),
         {QStringLiteral("fee"), QStringLiteral("fees"), QStringLiteral("commission"),
          QStringLiteral("feeamount")}},
        {QStringLiteral("Fee currency"),
         {QStringLiteral("feecurrency"), QStringLiteral("feecoin"), QStringLiteral("feeasset"),
          QStringLiteral("commissionasset"), QStringLiteral("feeunit")}},
        {QStringLiteral("Exchange"), {QStringLiteral("exchange"), QStringLiteral("platform")}},
        {QStringLiteral("Comment"),
         {QStringLiteral("comment"), QStringLiteral("note"), QStringLiteral("notes"),
          QStringLiteral("description"), QStringLiteral("remark"), QStringLiteral("memo")}},
    };
    return Table;
}

// Deposit and withdrawal files name their coin column as a trade file names its market.
const QStringList& CoinNames() {
    static const QStringList Names{QStringLiteral("symbol"), QStringLiteral("coin"),
                                   QStringLiteral("currency"), QStringLiteral("asset"),
                                   QStringLiteral("ticker")};
    return Names;
}

QString Normalised(QString Cell) {
    static const QRegularExpression Unit(QStringLiteral("\\([^)]*\\)"));
    Cell.remove(Unit);
    QString Out;
    for (const QChar C : Cell)
        if (C.isLetterOrNumber())
            Out += C.toLower();
    return Out;
}
} // namespace

QHash<QString, int> AssignByHeader(const QStringList& HeaderCells, const QStringList& Fields) {
    QHash<QString, int> Assigned;
    for (int Column = 0; Column < HeaderCells.size(); ++Column) {
        const QString Name = Normalised(HeaderCells[Column]);
        for (const QString& Field : Fields) {
            if (Assigned.contains(Field))
                continue;
            const QStringList& Names =
                Field == QStringLiteral("Symbol") ? CoinNames() : Synonyms().value(Field);
            if (Names.contains(Name)) {
                Assigned.insert(Field, Column);
                break;
            }
        }
    }
    if (Assigned.size() < 2)
        Assigned.clear();
    return Assigned;
}
