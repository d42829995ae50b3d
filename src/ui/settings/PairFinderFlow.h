#pragma once

#include "exchanges/BinancePairFinder.h"
#include "net/ExchangeRegistry.h"

#include <QObject>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class TBackgroundWork;
class TExchangeSettingsPanel;
class TLedger;
class QWidget;

// "Find my pairs" on the Settings page: asks Binance on a task which pairs the account traded, then
// lets the user choose which to add to the pairs field. Nothing is added unasked.
class TPairFinderFlow : public QObject {
    Q_OBJECT
  public:
    using TExchanges = std::array<std::unique_ptr<TExchangeData>, ExchangeCount>;
    TPairFinderFlow(TExchangeSettingsPanel* Panel, TExchanges& Exchanges, TLedger& Ledger,
                    TBackgroundWork& Work);

    // The pairs the user chose among Found (those already set are not offered); nothing when the
    // choice was cancelled. The real dialog unless a test replaces it.
    std::function<std::optional<QStringList>(QWidget* Parent, const QStringList& Found, const QString& Cost)>
        Choose;
    // Says Text in a message box (an error, or that nothing was found).
    std::function<void(QWidget* Parent, const QString& Text)> Tell;

  private:
    void Start(int Exchange);
    void Finish(int Exchange, const TPairSearch& Found);

    TExchangeSettingsPanel* fPanel;
    TExchanges& fExchanges;
    TLedger& fLedger;
    TBackgroundWork& fWork;
};

// The dialog of the choice: every pair found, checked; OK adds the checked ones.
std::optional<QStringList> ChoosePairs(QWidget* Parent, const QStringList& Found, const QString& Cost);
