#include "ui/settings/SettingsPage.h"

#include "settings/SettingsSchema.h"
#include "ui/settings/PriceSourcePanel.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

TSettingsPage::TSettingsPage(TExchangeSettingsPanel::TExchanges& Exchanges, QWidget* Parent)
    : QWidget(Parent), fExchanges(Exchanges) {
    setObjectName(QStringLiteral("SettingsPanel"));
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    PricesBox = new TPriceSourcePanel(this);
    L->addWidget(PricesBox);
    ExBox = new TExchangeSettingsPanel(Exchanges, this);
    L->addWidget(ExBox, 1);
}

void TSettingsPage::ApplySettings(const TSettings& S) {
    for (int I = 0; I < ExchangeCount; ++I) {
        ApplyExchangeSettings(S.Exchanges[I], *fExchanges[I]);
        fExchanges[I]->Modified = false;
    }
    PricesBox->PriceKeyEdit->setText(S.PriceServiceAPIKey);
    const QSignalBlocker Quiet(PricesBox->SourceCombo); // the run follows the settings already
    PricesBox->SetSource(S.PriceSource);
}

void TSettingsPage::StoreSettings(TSettings& S) const {
    for (int I = 0; I < ExchangeCount; ++I) {
        const TExchangeData& X = *fExchanges[I];
        TExchangeSettings& E = S.Exchanges[I];
        E.Pairs = X.Pairs();
        E.APIKey = X.APIKey();
        E.SecretKey = X.SecretKey();
        E.ExtraField1 = X.ExtraField1();
        E.ExtraField2 = X.ExtraField2();
        E.Passphrase = X.Passphrase();
        E.API = X.API();
        E.Enabled = X.Enabled();
    }
    S.PriceServiceAPIKey = PricesBox->PriceKeyEdit->text().trimmed();
    S.PriceSource = PricesBox->Source();
}
