#include "reports/ShortfallText.h"

#include "util/NumberFormat.h"

#include <QDate>
#include <QStringList>

namespace {

constexpr int kNamed = 10;

QString Named(const TShortfall& S) {
    QString Text = FormatNumber(8, false, S.Qty) + u' ' + S.Sym + QStringLiteral(" on ") +
                   DateOf(S.Date).toString(QStringLiteral("dd.MM.yyyy"));
    if (!S.Exchange.isEmpty())
        Text += QStringLiteral(" (") + S.Exchange + u')';
    return Text;
}

QString Sentence(const std::vector<const TShortfall*>& List, const QString& One, const QString& Many,
                 const QString& Tail) {
    if (List.empty())
        return {};
    QStringList Items;
    for (const TShortfall* S : List) {
        if (Items.size() == kNamed) {
            Items << QStringLiteral("…");
            break;
        }
        Items << Named(*S);
    }
    const QString Head = List.size() == 1 ? One : Many.arg(List.size());
    return Head + QStringLiteral(": ") + Items.join(QStringLiteral(", ")) + Tail;
}

} // namespace

QString ShortfallText(const std::vector<TShortfall>& Shortfalls) {
    std::vector<const TShortfall*> Sales, Others;
    for (const TShortfall& S : Shortfalls)
        (S.Sale ? Sales : Others).push_back(&S);
    QStringList Parts;
    const QString Sold = Sentence(Sales, QStringLiteral("1 sale without a known purchase"),
                                  QStringLiteral("%1 sales without a known purchase"),
                                  QStringLiteral(", counted at cost 0: import the missing history"));
    const QString Gone = Sentence(Others, QStringLiteral("1 withdrawal or fee beyond the known purchases"),
                                  QStringLiteral("%1 withdrawals or fees beyond the known purchases"),
                                  QStringLiteral(": import the missing history"));
    for (const QString& P : {Sold, Gone})
        if (!P.isEmpty())
            Parts << P;
    return Parts.join(u'\n');
}
