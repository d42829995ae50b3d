#pragma once

#include "ui/settings/ExchangeSettingsPanel.h"

#include <QWidget>

class TPriceSourcePanel;
struct TSettings;

// The Settings page: where prices come from, and each exchange's credentials and choices.
class TSettingsPage : public QWidget {
    Q_OBJECT
  public:
    TSettingsPage(TExchangeSettingsPanel::TExchanges& Exchanges, QWidget* Parent = nullptr);

    // The price source and key, and every exchange's settings (its data takes them), from the settings
    // and back.
    void ApplySettings(const TSettings& S);
    void StoreSettings(TSettings& S) const;

    TPriceSourcePanel* PricesBox = nullptr;
    TExchangeSettingsPanel* ExBox = nullptr;

  private:
    TExchangeSettingsPanel::TExchanges& fExchanges;
};
