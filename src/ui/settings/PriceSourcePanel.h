#pragma once

#include <QGroupBox>

class QComboBox;
class QLineEdit;

// The "Prices" part of the Settings page: which source prices come from, and the price service's key.
class TPriceSourcePanel : public QGroupBox {
    Q_OBJECT
  public:
    explicit TPriceSourcePanel(QWidget* Parent = nullptr);

    // "public" or "cryptocompare", as stored.
    QString Source() const;
    void SetSource(const QString& Source);

    QComboBox* SourceCombo = nullptr;
    QLineEdit* PriceKeyEdit = nullptr;

  Q_SIGNALS:
    void SourceChanged(const QString& Source);
    // The key edit's editing ended; the trimmed text.
    void PriceKeyEdited(const QString& Key);
};
