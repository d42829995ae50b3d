#pragma once

#include "core/CoinStatus.h"
#include "ui/settings/SettingsOwner.h"

#include <QStringList>
#include <QWidget>
#include <map>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QToolButton;

// The side panel of the summary: one card per held coin, sorted by FIAT value, with the figure chosen
// by the two selectors, the "Hide small values" switch and the FIAT currency selector.

class TCoinListPanel : public QWidget, public TSettingsOwner {
    Q_OBJECT
  public:
    explicit TCoinListPanel(QWidget* Parent = nullptr);
    // The page's choices from the settings and back.
    void ApplySettings(const TSettings& S) override;
    void StoreSettings(TSettings& S) const override;
    // Shows the FIAT currency Code, adding it to the list when it is not there.
    void SelectFiat(const QString& Code);

    void RebuildCoinList(const TFundsList& Funds, const QString& FiatSymbol);
    // New change values arrived: recolour and re-label the cards, drop those no longer shown, re-sort.
    void RefreshCoinList(const QString& FiatSymbol);
    int CardCount() const;
    QString CardSymbol(int Row) const;
    QString CardFigure(int Row) const;
    bool CardRising(int Row) const;
    // Marks the cards of the coins that differ from what an exchange says (symbol → those exchanges).
    void SetBalanceMarks(std::map<QString, QStringList> Differing);
    // The card's warning mark; shown only while its coin differs somewhere.
    QToolButton* CardMark(int Row) const;

    QComboBox* FIATCombo = nullptr;
    QComboBox* CoinCurrencyCombo = nullptr;
    QComboBox* CoinTypeCombo = nullptr;
    QLabel* HideSmallLbl = nullptr;
    QCheckBox* HideSmallSwitch = nullptr;
    QListWidget* CoinList = nullptr;

  Q_SIGNALS:
    void CoinClicked(const QString& Sym);
    // The warning mark of a coin's card was clicked: the Balances page tells more.
    void BalanceMarkClicked(const QString& Sym);
    void OptionsChanged();

  private:
    void AddCoinCard(TCoinStatus& S, const QString& FiatSymbol);
    void ShowCards(std::vector<TCoinStatus*> Coins, const QString& FiatSymbol);
    void ShowMark(QToolButton* Mark, const QString& Sym) const;
    std::map<QString, QStringList> fMarks;
};
