#pragma once

#include "exchanges/ExchangeRegistry.h"

#include <QScrollArea>
#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The settings page: one collapsible section per exchange, one below the other, with the note,
// the field labels and the edits. Values are taken when an edit loses focus.
class TExchangeSettingsPanel : public QScrollArea {
    Q_OBJECT
  public:
    using TExchanges = std::array<std::unique_ptr<TExchangeData>, ExchangeCount>;
    TExchangeSettingsPanel(TExchanges& Exchanges, QWidget* Parent = nullptr);

    void BuildExchangePanel();
    void ExchangeEditExit(int Exchange, int Field, const QString& Text);
    void ExchangeCheckChange(int Exchange, bool Checked);
    void ExchangeExpandedChange(int Exchange, bool Expanded);

    struct TSection {
        QWidget* Header = nullptr; // the expander: arrow, check box and caption
        QToolButton* Expand = nullptr;
        QCheckBox* Check = nullptr;
        QLabel* Caption = nullptr;
        QWidget* Body = nullptr;
        QLabel* Info = nullptr;
        std::array<QLineEdit*, 5> Edits{}; // by field number; null where the exchange has no such field
        std::vector<QLabel*> Labels;
        bool Expanded = false;
    };
    const TSection& Section(int Exchange) const { return fSections[Exchange]; }

  protected:
    void resizeEvent(QResizeEvent* Event) override;

  private:
    void BuildSection(int Index, int Y);
    void LayoutWidths();
    void UpdateContentHeight();

    TExchanges& fExchanges;
    QWidget* fContent = nullptr;
    std::array<TSection, ExchangeCount> fSections;
    bool fBuilt = false;
};
