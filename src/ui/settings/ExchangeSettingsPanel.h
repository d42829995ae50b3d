#pragma once

#include "net/ExchangeRegistry.h"

#include <QScrollArea>
#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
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
    // Shows the fields the chosen API needs; the values of the others stay as they are.
    void ExchangeAPIChange(int Exchange, TExchangeAPI API);

    struct TSection {
        QWidget* Header = nullptr; // the expander: arrow, check box and caption
        QToolButton* Expand = nullptr;
        QCheckBox* Check = nullptr;
        QLabel* Caption = nullptr;
        QWidget* Body = nullptr;
        QLabel* Info = nullptr;   // hidden when the chosen API has no note
        QComboBox* API = nullptr; // "Current API" / "Legacy API"; only where there is a choice
        std::array<QLineEdit*, ExchangeFieldCount> Edits{}; // by field number; hidden where unused
        std::array<QLabel*, ExchangeFieldCount> FieldLabels{};
        // Secret fields are masked; "Show" beside each shows what was typed. Null for other fields.
        std::array<QToolButton*, ExchangeFieldCount> ShowBtns{};
        // A secret that is a key file's text: shown over several lines in place of its field, while
        // "Show" is on; null where the secret is one line.
        QPlainTextEdit* SecretLines = nullptr;
        // "Find my pairs" beside the pairs of an exchange that asks its trades pair by pair and can
        // propose them (Binance); null elsewhere.
        QPushButton* FindPairs = nullptr;
        std::vector<QLabel*> Labels; // the captions shown, top to bottom
        bool Expanded = false;
    };
    const TSection& Section(int Exchange) const { return fSections[Exchange]; }
    // Puts Pairs into the exchange's pairs field and takes them, as leaving the field does.
    void SetPairs(int Exchange, const QString& Pairs);

  Q_SIGNALS:
    // "Find my pairs" was pressed.
    void FindPairsRequested(int Exchange);

  protected:
    void resizeEvent(QResizeEvent* Event) override;

  private:
    void BuildSection(int Index, int Y);
    void ShowSecret(int Index, int Field, bool Shown);
    // Places the note, the API choice and the fields the chosen API needs; sets the body's height.
    void LayoutBody(int Index);
    // Moves the sections below K after K's height changed.
    void FlowSectionsAfter(int K);
    void LayoutWidths();
    void UpdateContentHeight();

    TExchanges& fExchanges;
    QWidget* fContent = nullptr;
    std::array<TSection, ExchangeCount> fSections;
    bool fBuilt = false;
};
