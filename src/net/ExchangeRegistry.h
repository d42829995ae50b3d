#pragma once

#include <QString>
#include <array>
#include <functional>
#include <memory>

// How one exchange shows on the settings page: for an exchange with a choice of API, how its legacy
// API shows.
struct TExchangeInfo {
    QString Name;
    QString Info;
    QString URL;
    QString ExtraFieldName1;
    QString ExtraFieldName2;
    bool NeedSymbols = false;
};

inline constexpr int ExchangeCount = 10;
enum TExchangeIndex {
    exBinance,
    exGDAX,
    exBitstamp,
    exPoloniex,
    exKraken,
    exBittrex,
    exCEX,
    exKuCoin,
    exBitfinex,
    exCoinbase
};

const std::array<TExchangeInfo, ExchangeCount>& ExchangeInfos();

// Some exchanges replaced their API; the one the connectors were first built for stays reachable.
enum class TExchangeAPI { Current, Legacy };
QString ExchangeAPIName(TExchangeAPI API);
// "current" or "legacy"; anything else (also nothing) is the current API.
TExchangeAPI ExchangeAPIFromName(const QString& Name);
bool HasAPIChoice(int Exchange);

// Numbers of the fields of a settings section.
enum TExchangeField { efPairs, efAPIKey, efSecretKey, efExtra1, efExtra2, efPassphrase };
inline constexpr int ExchangeFieldCount = 6;

// What one API of an exchange asks the user for.
struct TExchangeForm {
    QString Info;
    bool HasAPI = true; // false: the exchange has no API left, nothing to fill in
    bool NeedSymbols = false;
    // The pairs may stay empty: the load still brings the account's movements.
    bool SymbolsOptional = false;
    QString KeyLabel, SecretLabel;
    QString ExtraFieldName1, ExtraFieldName2;
    bool NeedPassphrase = false;
    bool MultiLineSecret = false; // the secret is a key file's text (PEM), shown over several lines
    // The field's caption; empty when this API does not use the field.
    QString Label(int Field) const;
};
TExchangeForm ExchangeForm(int Exchange, TExchangeAPI API = TExchangeAPI::Current);
// Captions of the fields of a settings section, for the exchange's current API.
QString ExchangeFieldLabel(int Exchange, int Field);

// Starts one load from one exchange.
using TExchangeRefreshProc = std::function<void()>;

// The user's settings of one exchange. Lives on the user-interface thread; a load takes a copy.
class TExchangeData {
  public:
    // The settings of the registry's exchange Index; what they need follows the chosen API.
    TExchangeData(TExchangeRefreshProc Proc, int Index) : RefreshProc(std::move(Proc)), fIndex(Index) {}

    TExchangeRefreshProc RefreshProc;
    bool Modified = false;

    const QString& Pairs() const { return fPairs; }
    const QString& APIKey() const { return fAPIKey; }
    const QString& SecretKey() const { return fSecretKey; }
    const QString& ExtraField1() const { return fExtraField1; }
    const QString& ExtraField2() const { return fExtraField2; }
    const QString& Passphrase() const { return fPassphrase; }
    bool Enabled() const { return fEnabled; }
    TExchangeAPI API() const { return fAPI; }
    // What the chosen API asks for.
    TExchangeForm Form() const { return ExchangeForm(fIndex, fAPI); }

    void SetPairs(const QString& V) { SetText(fPairs, V); }
    void SetAPIKey(const QString& V) { SetText(fAPIKey, V); }
    void SetSecretKey(const QString& V) { SetText(fSecretKey, V); }
    void SetExtraField1(const QString& V) { SetText(fExtraField1, V); }
    void SetExtraField2(const QString& V) { SetText(fExtraField2, V); }
    void SetPassphrase(const QString& V) { SetText(fPassphrase, V); }
    // Another API loads anew: marks the exchange modified.
    void SetAPI(TExchangeAPI V);
    // Switching on marks the exchange for the next load; switching off does not.
    void SetEnabled(bool V);
    // Field by number as the settings section numbers them (TExchangeField).
    QString Field(int F) const;
    void SetField(int F, const QString& V);

    bool HasInfo() const;

  private:
    void SetText(QString& Field, const QString& V);

    QString fPairs, fAPIKey, fSecretKey, fExtraField1, fExtraField2, fPassphrase;
    bool fEnabled = true;
    TExchangeAPI fAPI = TExchangeAPI::Current;
    int fIndex;
};

// The exchanges in their fixed order, with the load procedure of each from Procs.
std::array<std::unique_ptr<TExchangeData>, ExchangeCount>
CreateExchanges(const std::array<TExchangeRefreshProc, ExchangeCount>& Procs);
