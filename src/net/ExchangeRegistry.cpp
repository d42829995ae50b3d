#include "net/ExchangeRegistry.h"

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
        {QStringLiteral("Coinbase"), {}, {}, {}, {}, false},
    }};
    return Infos;
}

QString ExchangeAPIName(TExchangeAPI API) {
    return API == TExchangeAPI::Legacy ? QStringLiteral("legacy") : QStringLiteral("current");
}

TExchangeAPI ExchangeAPIFromName(const QString& Name) {
    return Name.trimmed().compare(QStringLiteral("legacy"), Qt::CaseInsensitive) == 0 ? TExchangeAPI::Legacy
                                                                                      : TExchangeAPI::Current;
}

bool HasAPIChoice(int Exchange) {
    return Exchange == exBitfinex || Exchange == exBitstamp || Exchange == exKuCoin || Exchange == exPoloniex;
}

QString TExchangeForm::Label(int Field) const {
    switch (Field) {
    case efPairs:
        return NeedSymbols ? QStringLiteral("Trade Pairs (comma-separated):") : QString();
    case efAPIKey:
        return !HasAPI ? QString() : KeyLabel.isEmpty() ? QStringLiteral("API Key:") : KeyLabel;
    case efSecretKey:
        return !HasAPI ? QString() : SecretLabel.isEmpty() ? QStringLiteral("Secret Key:") : SecretLabel;
    case efExtra1:
        return ExtraFieldName1;
    case efExtra2:
        return ExtraFieldName2;
    case efPassphrase:
        return NeedPassphrase ? QStringLiteral("Passphrase:") : QString();
    default:
        return {};
    }
}

TExchangeForm ExchangeForm(int Exchange, TExchangeAPI API) {
    const TExchangeInfo& Info = ExchangeInfos()[Exchange];
    TExchangeForm Form;
    Form.Info = Info.Info;
    Form.NeedSymbols = Info.NeedSymbols;
    // Binance's trades are asked pair by pair; its deposits, withdrawals and rewards are not.
    Form.SymbolsOptional = Exchange == exBinance;
    Form.ExtraFieldName1 = Info.ExtraFieldName1;
    Form.ExtraFieldName2 = Info.ExtraFieldName2;
    switch (Exchange) {
    case exBittrex:
        Form.HasAPI = false;
        Form.Info = QStringLiteral(
            "Bittrex closed in December 2023; import its order-history export with Import on the "
            "Trades page.");
        return Form;
    case exCEX:
        Form.Info = QStringLiteral("CEX.IO documents no trade history in its current API; this section still "
                                   "asks the API as it answered before.");
        return Form;
    case exCoinbase:
        Form.Info =
            QStringLiteral("A Coinbase Developer Platform key (Ed25519 or ECDSA): its name "
                           "(organizations/.../apiKeys/...) and its private key, as shown when it was made.");
        Form.KeyLabel = QStringLiteral("API Key Name:");
        Form.SecretLabel = QStringLiteral("Private Key:");
        Form.MultiLineSecret = true;
        return Form;
    default:
        break;
    }
    if (!HasAPIChoice(Exchange) || API == TExchangeAPI::Legacy)
        return Form;
    // The current APIs of the four.
    Form.Info.clear();
    Form.ExtraFieldName1.clear();
    Form.ExtraFieldName2.clear();
    Form.NeedSymbols = false;
    if (Exchange == exKuCoin) {
        Form.NeedSymbols = true; // fills are asked per pair; deposits and withdrawals are not
        Form.SymbolsOptional = true;
        Form.NeedPassphrase = true;
    } else if (Exchange == exBitfinex) {
        Form.Info =
            QStringLiteral("Going back to the legacy API after this one needs a new API key: the legacy "
                           "API's nonces are smaller.");
    } else if (Exchange == exPoloniex) {
        Form.Info =
            QStringLiteral("Poloniex's API answers trades up to 180 days back; import older ones from "
                           "its export with Import on the Trades page.");
    }
    return Form;
}

QString ExchangeFieldLabel(int Exchange, int Field) {
    return ExchangeForm(Exchange).Label(Field);
}

void TExchangeData::SetAPI(TExchangeAPI V) {
    if (V == fAPI)
        return;
    fAPI = V;
    Modified = true;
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
    case efPassphrase:
        return fPassphrase;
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
    case efPassphrase:
        SetPassphrase(V);
        break;
    default:
        break;
    }
}

bool TExchangeData::HasInfo() const {
    const TExchangeForm F = Form();
    return F.HasAPI && !fAPIKey.isEmpty() && !fSecretKey.isEmpty() && RefreshProc &&
           (F.ExtraFieldName1.isEmpty() || !fExtraField1.isEmpty()) &&
           (F.ExtraFieldName2.isEmpty() || !fExtraField2.isEmpty()) &&
           (!F.NeedSymbols || F.SymbolsOptional || !fPairs.isEmpty()) &&
           (!F.NeedPassphrase || !fPassphrase.isEmpty());
}

std::array<std::unique_ptr<TExchangeData>, ExchangeCount>
CreateExchanges(const std::array<TExchangeRefreshProc, ExchangeCount>& Procs) {
    std::array<std::unique_ptr<TExchangeData>, ExchangeCount> Out;
    for (int I = 0; I < ExchangeCount; ++I)
        Out[I] = std::make_unique<TExchangeData>(Procs[I], I);
    return Out;
}
