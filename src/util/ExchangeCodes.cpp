#include "util/ExchangeCodes.h"

#include <QHash>
#include <QStringList>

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

QString KrakenAsset(QString Code) {
    static const QStringList Prefixed{QStringLiteral("XETC"), QStringLiteral("XETH"), QStringLiteral("XLTC"),
                                      QStringLiteral("XMLN"), QStringLiteral("XREP"), QStringLiteral("XXBT"),
                                      QStringLiteral("XXDG"), QStringLiteral("XXLM"), QStringLiteral("XXMR"),
                                      QStringLiteral("XXRP"), QStringLiteral("XZEC"), QStringLiteral("ZAUD"),
                                      QStringLiteral("ZCAD"), QStringLiteral("ZCHF"), QStringLiteral("ZEUR"),
                                      QStringLiteral("ZGBP"), QStringLiteral("ZJPY"), QStringLiteral("ZUSD")};
    Code = Code.trimmed().toUpper();
    if (Prefixed.contains(Code))
        Code.remove(0, 1);
    if (Code == QStringLiteral("XBT"))
        return QStringLiteral("BTC");
    if (Code == QStringLiteral("XDG"))
        return QStringLiteral("DOGE");
    return Code;
}

QString KrakenLedgerAsset(const QString& Asset) {
    const QString Coin = KrakenAsset(Asset.section(u'.', 0, 0));
    return Coin == QStringLiteral("ETH2") ? QStringLiteral("ETH") : Coin;
}

TKrakenLedgerRow KrakenLedgerRowKind(const QString& Type, const QString& Subtype, bool CameIn) {
    const QString T = Type.trimmed().toLower();
    const QString S = Subtype.trimmed().toLower();
    if (T == QStringLiteral("trade") || T == QStringLiteral("margin") || T == QStringLiteral("rollover") ||
        T == QStringLiteral("settled"))
        return TKrakenLedgerRow::Trade;
    if (T == QStringLiteral("transfer") &&
        (S.contains(QStringLiteral("staking")) || S.contains(QStringLiteral("futures")) ||
         S.contains(QStringLiteral("earn"))))
        return TKrakenLedgerRow::OwnMove;
    // Earn's allocations, deallocations, automatic allocations and migrations move coins between the
    // user's own wallets; only its rewards are income.
    if (T == QStringLiteral("earn"))
        return S == QStringLiteral("reward") ? TKrakenLedgerRow::Reward : TKrakenLedgerRow::OwnMove;
    if (T == QStringLiteral("spend") || T == QStringLiteral("receive") || T == QStringLiteral("conversion"))
        return TKrakenLedgerRow::Leg;
    if (T == QStringLiteral("staking") || T == QStringLiteral("dividend") || T == QStringLiteral("reward"))
        return CameIn ? TKrakenLedgerRow::Reward : TKrakenLedgerRow::Unknown;
    if (T == QStringLiteral("deposit") || (T == QStringLiteral("transfer") && CameIn))
        return CameIn ? TKrakenLedgerRow::Deposit : TKrakenLedgerRow::Unknown;
    if (T == QStringLiteral("withdrawal"))
        return CameIn ? TKrakenLedgerRow::Unknown : TKrakenLedgerRow::Withdrawal;
    return TKrakenLedgerRow::Unknown;
}

bool HasOwnCoinCodes(const QString& Exchange) {
    return Exchange.compare(QStringLiteral("Kraken"), Qt::CaseInsensitive) == 0 ||
           Exchange.compare(QStringLiteral("Bitfinex"), Qt::CaseInsensitive) == 0;
}

QString CommonCoinCode(const QString& Exchange, const QString& Code) {
    if (Code.isEmpty() || !HasOwnCoinCodes(Exchange))
        return Code;
    return Exchange.compare(QStringLiteral("Kraken"), Qt::CaseInsensitive) == 0 ? KrakenAsset(Code)
                                                                                : BitfinexCurrency(Code);
}
