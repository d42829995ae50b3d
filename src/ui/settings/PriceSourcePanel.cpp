#include "ui/settings/PriceSourcePanel.h"

#include "settings/SettingsSchema.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

TPriceSourcePanel::TPriceSourcePanel(QWidget* Parent) : QGroupBox(QStringLiteral("Prices"), Parent) {
    setObjectName(QStringLiteral("PricesBox"));
    auto* L = new QFormLayout(this);
    SourceCombo = new QComboBox(this);
    SourceCombo->addItem(QStringLiteral("Public market data (no key needed)"), PublicPriceSourceName);
    SourceCombo->addItem(QStringLiteral("Price service (needs a subscription key)"), PaidPriceSourceName);
    L->addRow(QStringLiteral("Price source:"), SourceCombo);
    PriceKeyEdit = new QLineEdit(this);
    PriceKeyEdit->setToolTip(QStringLiteral("API key of the price service; sent with every price request"));
    L->addRow(QStringLiteral("Price service key:"), PriceKeyEdit);
    auto* Note =
        new QLabel(QStringLiteral("The public source values coins by their trading pairs and money by the "
                                  "euro reference rates; USDT is counted as USD."),
                   this);
    Note->setWordWrap(true);
    L->addRow(Note);
    FiatNoteLbl = new QLabel(this);
    FiatNoteLbl->setObjectName(QStringLiteral("FiatNoteLbl"));
    FiatNoteLbl->setWordWrap(true);
    FiatNoteLbl->setStyleSheet(QStringLiteral("color: #B35900;"));
    FiatNoteLbl->hide();
    L->addRow(FiatNoteLbl);
    connect(SourceCombo, &QComboBox::currentIndexChanged, this, [this] { Q_EMIT SourceChanged(Source()); });
    connect(PriceKeyEdit, &QLineEdit::editingFinished, this,
            [this] { Q_EMIT PriceKeyEdited(PriceKeyEdit->text().trimmed()); });
}

void TPriceSourcePanel::ShowFiatNote(const QString& Note) {
    FiatNoteLbl->setText(Note);
    FiatNoteLbl->setVisible(!Note.isEmpty());
}

QString TPriceSourcePanel::Source() const {
    return SourceCombo->currentData().toString();
}

void TPriceSourcePanel::SetSource(const QString& Source) {
    const int Index = SourceCombo->findData(Source);
    SourceCombo->setCurrentIndex(Index < 0 ? 0 : Index);
}
