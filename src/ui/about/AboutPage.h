#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;

// The About page: name and version, links, credits, the price service's key and the logging switch.
class TAboutPage : public QWidget {
    Q_OBJECT
  public:
    explicit TAboutPage(QWidget* Parent = nullptr);

    QLabel* AppTitleLbl = nullptr;
    QLineEdit* PriceKeyEdit = nullptr;
    QCheckBox* LogCheck = nullptr;

  Q_SIGNALS:
    // A link was clicked: a web address or a "mailto:" address.
    void OpenRequested(const QString& Target);
    // The key edit's editing ended; the trimmed text.
    void PriceKeyEdited(const QString& Key);
    void LoggingToggled(bool Enabled);
};
