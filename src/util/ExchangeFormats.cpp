#include "util/ExchangeFormats.h"

#include "util/TextParsing.h"

#include <QDateTime>
#include <QRegularExpression>

TDateTime ISOToDateTime(const QString& Text) {
    static const QRegularExpression Form(QStringLiteral(
        "^\\s*(\\d{1,4})-(\\d{1,2})-(\\d{1,2})(?:[^0-9]*(\\d{1,2})(?::(\\d{1,2})(?::(\\d{1,2}))?)?)?"));
    const QRegularExpressionMatch M = Form.match(Text);
    if (!M.hasMatch())
        return 0;
    const QDate Date(M.captured(1).toInt(), M.captured(2).toInt(), M.captured(3).toInt());
    if (!Date.isValid())
        return 0;
    const int H = M.captured(4).toInt(), Mi = M.captured(5).toInt(), S = M.captured(6).toInt();
    const QTime Time(H, Mi, S);
    if (!Time.isValid())
        return 0;
    return EncodeDateTime(Date, Time);
}

std::int64_t DecimalTextToInt64(const QString& Text) {
    qsizetype End = Text.size();
    for (qsizetype I = 0; I < Text.size(); ++I)
        if (Text[I] == u'.' || Text[I] == u',') {
            End = I;
            break;
        }
    bool Ok = false;
    const qlonglong V = Text.left(End).trimmed().toLongLong(&Ok);
    return Ok ? V : 0;
}

TDateTime UnixMsToLocalDate(std::int64_t Ms) {
    return UTCToLocal(UnixDateDelta + static_cast<TDateTime>(Ms) / 86400000.0);
}

std::int64_t RFC3339ToUnixMs(const QString& Text) {
    QDateTime T = QDateTime::fromString(Text.trimmed(), Qt::ISODateWithMs);
    if (!T.isValid())
        return 0;
    return T.toMSecsSinceEpoch();
}

QStringList DashedPairItems(const QString& Pairs) {
    QStringList Out;
    for (QString Item : Pairs.split(u',', Qt::SkipEmptyParts)) {
        Item = Item.trimmed().toUpper();
        Item.remove(u'"');
        static const QRegularExpression Separator(QStringLiteral("[-/_\\ ]+"));
        const QStringList Parts = Item.split(Separator, Qt::SkipEmptyParts);
        if (Parts.size() == 2) {
            Out << Parts[0] + u'-' + Parts[1];
        } else if (Parts.size() == 1) {
            QString Left, Right;
            SplitPair(Parts[0], Left, Right);
            Out << (Right.isEmpty() ? Left : Left.toUpper() + u'-' + Right.toUpper());
        }
    }
    return Out;
}
