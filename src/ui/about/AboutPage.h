#pragma once

#include "ui/settings/SettingsOwner.h"
#include <QWidget>

class QCheckBox;
class QLabel;

// The About page: name and version, links, credits, the price service's key and the logging switch.

class TAboutPage : public QWidget, public TSettingsOwner {
    Q_OBJECT
  public:
    explicit TAboutPage(QWidget* Parent = nullptr);
    // The page's choices from the settings and back.
    void ApplySettings(const TSettings& S) override;
    void StoreSettings(TSettings& S) const override;

    QLabel* AppTitleLbl = nullptr;
    QCheckBox* LogCheck = nullptr;
    QLabel* SecretsLbl = nullptr; // where the exchange secrets are kept

  Q_SIGNALS:
    // A link was clicked: a web address or a "mailto:" address.
    void OpenRequested(const QString& Target);
    void LoggingToggled(bool Enabled);
};
