#include "util/ExchangeCodes.h"

#include <QHash>

QString BitfinexCurrency(const QString& Code) {
    static const QHash<QString, QString> Common{
        {QStringLiteral("UST"), QStringLiteral("USDT")},  {QStringLiteral("UDC"), QStringLiteral("USDC")},
        {QStringLiteral("TSD"), QStringLiteral("TUSD")},  {QStringLiteral("DSH"), QStringLiteral("DASH")},
        {QStringLiteral("IOT"), QStringLiteral("IOTA")},  {QStringLiteral("QTM"), QStringLiteral("QTUM")},
        {QStringLiteral("DAT"), QStringLiteral("DATA")},  {QStringLiteral("MNA"), QStringLiteral("MANA")},
        {QStringLiteral("QSH"), QStringLiteral("QASH")},  {QStringLiteral("YYW"), QStringLiteral("YOYOW")},
        {QStringLiteral("SNG"), QStringLiteral("SNGLS")}, {QStringLiteral("STJ"), QStringLiteral("STORJ")},
        {QStringLiteral("ALG"), QStringLiteral("ALGO")},  {QStringLiteral("ATO"), QStringLiteral("ATOM")},
        {QStringLiteral("AMP"), QStringLiteral("AMPL")},  {QStringLiteral("EUT"), QStringLiteral("EURT")},
        {QStringLiteral("EUS"), QStringLiteral("EURS")},  {QStringLiteral("WBT"), QStringLiteral("WBTC")},
        {QStringLiteral("XCH"), QStringLiteral("XCHF")},  {QStringLiteral("POY"), QStringLiteral("POLY")},
        {QStringLiteral("OMN"), QStringLiteral("OMNI")},  {QStringLiteral("GNT"), QStringLiteral("GLM")},
        {QStringLiteral("BCHN"), QStringLiteral("BCH")},  {QStringLiteral("BAB"), QStringLiteral("BCH")}};
    const QString C = Code.trimmed().toUpper();
    return Common.value(C, C);
}

bool SplitBitfinexPair(const QString& Pair, QString& Base, QString& Quote) {
    QString P = Pair.trimmed();
    // Trading pairs carry a 't' in front in the API ("tBTCUSD"); funding currencies an 'f'.
    if (P.size() >= 7 && P[0] == u't')
        P.remove(0, 1);
    P = P.toUpper();
    for (const QChar Separator : {QChar(u':'), QChar(u'/')})
        if (P.contains(Separator)) {
            Base = BitfinexCurrency(P.section(Separator, 0, 0));
            Quote = BitfinexCurrency(P.section(Separator, 1));
            return !Base.isEmpty() && !Quote.isEmpty();
        }
    // Without a separator both codes have three letters.
    if (P.size() != 6)
        return false;
    Base = BitfinexCurrency(P.left(3));
    Quote = BitfinexCurrency(P.mid(3));
    return true;
}
