#pragma once

#include <QGroupBox>

class QComboBox;
class QLabel;
class QLineEdit;

// The "Prices" part of the Settings page: which source prices come from, and the price service's key.
class TPriceSourcePanel : public QGroupBox {
    Q_OBJECT
  public:
    explicit TPriceSourcePanel(QWidget* Parent = nullptr);

    // "public" or "cryptocompare", as stored.
    QString Source() const;
    void SetSource(const QString& Source);

    // Says what the public source can do for the chosen FIAT currency; hidden when nothing needs saying.
    void ShowFiatNote(const QString& Note);

    QComboBox* SourceCombo = nullptr;
    QLineEdit* PriceKeyEdit = nullptr;
    QLabel* FiatNoteLbl = nullptr;

  Q_SIGNALS:
    void SourceChanged(const QString& Source);
    // The key edit's editing ended; the trimmed text.
    void PriceKeyEdited(const QString& Key);
};
