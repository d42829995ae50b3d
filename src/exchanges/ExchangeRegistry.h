#pragma once

#include <QString>
#include <array>
#include <functional>
#include <memory>

// How one exchange shows on the settings page.
struct TExchangeInfo {
    QString Name;
    QString Info;
    QString URL;
    QString ExtraFieldName1;
    QString ExtraFieldName2;
    bool NeedSymbols = false;
};

inline constexpr int ExchangeCount = 9;
enum TExchangeIndex {
    exBinance,
    exGDAX,
    exBitstamp,
    exPoloniex,
    exKraken,
    exBittrex,
    exCEX,
    exKuCoin,
    exBitfinex
};

const std::array<TExchangeInfo, ExchangeCount>& ExchangeInfos();
// Captions of the fields of a settings section: 0 pairs, 1 key, 2 secret, 3 and 4 the extra fields.
QString ExchangeFieldLabel(int Exchange, int Field);

// Starts one load from one exchange.
using TExchangeRefreshProc = std::function<void()>;

// The user's settings of one exchange. Lives on the user-interface thread; a load takes a copy.
class TExchangeData {
  public:
    TExchangeData(TExchangeRefreshProc Proc, bool NeedsField1, bool NeedsField2, bool NeedsSymbols)
        : NeedsExtraField1(NeedsField1), NeedsExtraField2(NeedsField2), NeedsSymbolPairs(NeedsSymbols),
          RefreshProc(std::move(Proc)) {}

    const bool NeedsExtraField1;
    const bool NeedsExtraField2;
    const bool NeedsSymbolPairs;
    TExchangeRefreshProc RefreshProc;
    bool Modified = false;

    const QString& Pairs() const { return fPairs; }
    const QString& APIKey() const { return fAPIKey; }
    const QString& SecretKey() const { return fSecretKey; }
    const QString& ExtraField1() const { return fExtraField1; }
    const QString& ExtraField2() const { return fExtraField2; }
    bool Enabled() const { return fEnabled; }

    void SetPairs(const QString& V) { SetText(fPairs, V); }
    void SetAPIKey(const QString& V) { SetText(fAPIKey, V); }
    void SetSecretKey(const QString& V) { SetText(fSecretKey, V); }
    void SetExtraField1(const QString& V) { SetText(fExtraField1, V); }
    void SetExtraField2(const QString& V) { SetText(fExtraField2, V); }
    // Switching on marks the exchange for the next load; switching off does not.
    void SetEnabled(bool V);
    // Field by number as the settings section numbers them (0 pairs ... 4 second extra field).
    QString Field(int F) const;
    void SetField(int F, const QString& V);

    bool HasInfo() const;

  private:
    void SetText(QString& Field, const QString& V);

    QString fPairs, fAPIKey, fSecretKey, fExtraField1, fExtraField2;
    bool fEnabled = true;
};

// The nine exchanges in their fixed order, with the load procedure of each from Procs.
std::array<std::unique_ptr<TExchangeData>, ExchangeCount>
CreateExchanges(const std::array<TExchangeRefreshProc, ExchangeCount>& Procs);
