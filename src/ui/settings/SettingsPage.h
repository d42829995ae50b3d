#pragma once

#include "ui/settings/ExchangeSettingsPanel.h"
#include "ui/settings/SettingsOwner.h"

#include <QWidget>

class TPriceSourcePanel;

// The Settings page: where prices come from, and each exchange's credentials and choices.
class TSettingsPage : public QWidget, public TSettingsOwner {
    Q_OBJECT
  public:
    TSettingsPage(TExchangeSettingsPanel::TExchanges& Exchanges, QWidget* Parent = nullptr);

    // The price source and key, and every exchange's settings (its data takes them), from the settings
    // and back.
    void ApplySettings(const TSettings& S) override;
    void StoreSettings(TSettings& S) const override;

    TPriceSourcePanel* PricesBox = nullptr;
    TExchangeSettingsPanel* ExBox = nullptr;

  private:
    TExchangeSettingsPanel::TExchanges& fExchanges;
};
