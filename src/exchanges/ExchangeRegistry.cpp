#include "exchanges/ExchangeRegistry.h"

const std::array<TExchangeInfo, ExchangeCount>& ExchangeInfos() {
    static const std::array<TExchangeInfo, ExchangeCount> Infos = {{
        {QStringLiteral("Binance"), {}, {}, {}, {}, true},
        {QStringLiteral("GDAX"),
         QStringLiteral("This API was only tested in a sandbox, as GDAX would not verify my account!"),
         {},
         QStringLiteral("Pass phrase:"),
         {},
         false},
        {QStringLiteral("Bitstamp"), {}, {}, QStringLiteral("Customer ID:"), {}, false},
        {QStringLiteral("Poloniex"), {}, {}, {}, {}, false},
        {QStringLiteral("Kraken"), {}, {}, {}, {}, false},
        {QStringLiteral("Bittrex"), {}, {}, {}, {}, false},
        {QStringLiteral("CEX"), {}, {}, QStringLiteral("Customer ID:"), {}, false},
        {QStringLiteral("KuCoin"), {}, {}, QStringLiteral("Login:"), QStringLiteral("Password:"), false},
        {QStringLiteral("Bitfinex"),
         QStringLiteral("This API was not tested, as I could not sign up for this exchange!"),
         {},
         {},
         {},
         true},
    }};
    return Infos;
}

QString ExchangeFieldLabel(int Exchange, int Field) {
    switch (Field) {
    case 0:
        return QStringLiteral("Trade Pairs (comma-separated):");
    case 1:
        return QStringLiteral("API Key:");
    case 2:
        return QStringLiteral("Secret Key:");
    case 3:
        return ExchangeInfos()[Exchange].ExtraFieldName1;
    case 4:
        return ExchangeInfos()[Exchange].ExtraFieldName2;
    default:
        return {};
    }
}

void TExchangeData::SetText(QString& Field, const QString& V) {
    if (Field == V)
        return;
    Field = V;
    Modified = true;
}

void TExchangeData::SetEnabled(bool V) {
    if (V == fEnabled)
        return;
    fEnabled = V;
    if (V)
        Modified = true;
}

QString TExchangeData::Field(int F) const {
    switch (F) {
    case 0:
        return fPairs;
    case 1:
        return fAPIKey;
    case 2:
        return fSecretKey;
    case 3:
        return fExtraField1;
    case 4:
        return fExtraField2;
    default:
        return {};
    }
}

void TExchangeData::SetField(int F, const QString& V) {
    switch (F) {
    case 0:
        SetPairs(V);
        break;
    case 1:
        SetAPIKey(V);
        break;
    case 2:
        SetSecretKey(V);
        break;
    case 3:
        SetExtraField1(V);
        break;
    case 4:
        SetExtraField2(V);
        break;
    default:
        break;
    }
}

bool TExchangeData::HasInfo() const {
    return !fAPIKey.isEmpty() && !fSecretKey.isEmpty() && RefreshProc &&
           (!NeedsExtraField1 || !fExtraField1.isEmpty()) && (!NeedsExtraField2 || !fExtraField2.isEmpty()) &&
           (!NeedsSymbolPairs || !fPairs.isEmpty());
}

std::array<std::unique_ptr<TExchangeData>, ExchangeCount>
CreateExchanges(const std::array<TExchangeRefreshProc, ExchangeCount>& Procs) {
    std::array<std::unique_ptr<TExchangeData>, ExchangeCount> Out;
    for (int I = 0; I < ExchangeCount; ++I) {
        const TExchangeInfo& Info = ExchangeInfos()[I];
        Out[I] = std::make_unique<TExchangeData>(Procs[I], !Info.ExtraFieldName1.isEmpty(),
                                                 !Info.ExtraFieldName2.isEmpty(), Info.NeedSymbols);
    }
    return Out;
}
