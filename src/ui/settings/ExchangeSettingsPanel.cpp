#include "ui/settings/ExchangeSettingsPanel.h"

#include "ui/desktop/ErrorDisplay.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace {
constexpr int kHeaderX = 12;
constexpr int kHeaderHeight = 30;
constexpr int kGap = 8;
} // namespace

TExchangeSettingsPanel::TExchangeSettingsPanel(TExchanges& Exchanges, QWidget* Parent)
    : QScrollArea(Parent), fExchanges(Exchanges) {
    setObjectName(QStringLiteral("ExBox"));
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fContent = new QWidget();
    setWidget(fContent);
}

void TExchangeSettingsPanel::BuildExchangePanel() {
    int Y = 0;
    for (int I = 0; I < ExchangeCount; ++I) {
        BuildSection(I, Y);
        Y += fSections[I].Header->height() + kGap;
    }
    fBuilt = true;
    LayoutWidths();
    UpdateContentHeight();
}

void TExchangeSettingsPanel::BuildSection(int Index, int Y) {
    const TExchangeInfo& Info = ExchangeInfos()[Index];
    TExchangeData& Exchange = *fExchanges[Index];
    TSection& S = fSections[Index];
    const int HeaderWidth = viewport()->width() - 2 * kHeaderX;

    S.Header = new QWidget(fContent);
    S.Header->setObjectName(QStringLiteral("Expander%1").arg(Index));
    S.Header->setGeometry(kHeaderX, Y, HeaderWidth, kHeaderHeight);
    S.Header->setAutoFillBackground(true);
    S.Header->setBackgroundRole(QPalette::Button);
    auto* Row = new QHBoxLayout(S.Header);
    Row->setContentsMargins(4, 0, 4, 0);
    S.Expand = new QToolButton(S.Header);
    S.Expand->setArrowType(Qt::RightArrow);
    S.Expand->setAutoRaise(true);
    S.Check = new QCheckBox(S.Header);
    S.Check->setChecked(Exchange.Enabled());
    S.Check->setVisible(Exchange.HasInfo());
    S.Caption = new QLabel(Info.Name, S.Header);
    QFont Bold = S.Caption->font();
    Bold.setBold(true);
    S.Caption->setFont(Bold);
    Row->addWidget(S.Expand);
    Row->addWidget(S.Check);
    Row->addWidget(S.Caption, 1);
    connect(S.Expand, &QToolButton::clicked, this,
            GuardedSlot(this, [this, Index] { ExchangeExpandedChange(Index, !fSections[Index].Expanded); }));
    connect(S.Check, &QCheckBox::toggled, this,
            GuardedSlot<bool>(this, [this, Index](bool Checked) { ExchangeCheckChange(Index, Checked); }));

    const int BodyWidth = HeaderWidth - 32;
    S.Body = new QWidget(fContent);
    S.Body->setObjectName(QStringLiteral("ExpPanel%1").arg(Index));
    S.Body->move(S.Header->x() + 16, S.Header->y() + S.Header->height());
    int Bottom = 0;
    if (!Info.Info.isEmpty()) {
        S.Info = new QLabel(Info.Info, S.Body);
        S.Info->setWordWrap(true);
        S.Info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const int Height = S.Info->fontMetrics().height() * 2 + 4;
        S.Info->setGeometry(8, 8, BodyWidth - 16, Height);
        Bottom = S.Info->y() + S.Info->height();
    }
    for (int F = 0; F < 5; ++F) {
        if ((F == 0 && !Info.NeedSymbols) || (F == 3 && Info.ExtraFieldName1.isEmpty()) ||
            (F == 4 && Info.ExtraFieldName2.isEmpty()))
            continue;
        auto* Label = new QLabel(ExchangeFieldLabel(Index, F), S.Body);
        Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        Label->adjustSize();
        Label->move(8, Bottom + 8);
        S.Labels.push_back(Label);
        auto* Edit = new QLineEdit(Exchange.Field(F), S.Body);
        Edit->setObjectName(QStringLiteral("ExchangeEdit%1_%2").arg(Index).arg(F));
        Edit->setGeometry(8, Label->y() + Label->height() + 6, BodyWidth - 16, Edit->sizeHint().height());
        connect(Edit, &QLineEdit::editingFinished, this,
                GuardedSlot(this, [this, Index, F, Edit] { ExchangeEditExit(Index, F, Edit->text()); }));
        S.Edits[F] = Edit;
        Bottom = Edit->y() + Edit->height();
    }
    S.Body->resize(BodyWidth, Bottom + 8);
    S.Body->hide();
    S.Header->show(); // also when the page is built while already on screen
}

void TExchangeSettingsPanel::ExchangeEditExit(int Exchange, int Field, const QString& Text) {
    TExchangeData& E = *fExchanges[Exchange];
    E.SetField(Field, Text);
    fSections[Exchange].Check->setVisible(E.HasInfo());
}

void TExchangeSettingsPanel::ExchangeCheckChange(int Exchange, bool Checked) {
    fExchanges[Exchange]->SetEnabled(Checked);
}

void TExchangeSettingsPanel::ExchangeExpandedChange(int K, bool Expanded) {
    TSection& S = fSections[K];
    S.Expanded = Expanded;
    S.Expand->setArrowType(Expanded ? Qt::DownArrow : Qt::RightArrow);
    S.Body->setVisible(Expanded);
    int Y = S.Header->y() + S.Header->height() + (Expanded ? S.Body->height() : 0);
    for (int I = K + 1; I < ExchangeCount; ++I) {
        TSection& Next = fSections[I];
        Next.Header->move(Next.Header->x(), Y + kGap);
        Next.Body->move(Next.Body->x(), Next.Header->y() + Next.Header->height());
        Y = Next.Body->y() + (Next.Expanded ? Next.Body->height() : 0);
    }
    UpdateContentHeight();
}

void TExchangeSettingsPanel::resizeEvent(QResizeEvent* Event) {
    QScrollArea::resizeEvent(Event);
    if (fBuilt)
        LayoutWidths();
}

void TExchangeSettingsPanel::LayoutWidths() {
    const int HeaderWidth = std::max(viewport()->width() - 2 * kHeaderX, 100);
    for (TSection& S : fSections) {
        S.Header->resize(HeaderWidth, S.Header->height());
        S.Body->resize(HeaderWidth - 32, S.Body->height());
        if (S.Info)
            S.Info->resize(S.Body->width() - 16, S.Info->height());
        for (QLineEdit* Edit : S.Edits)
            if (Edit)
                Edit->resize(S.Body->width() - 16, Edit->height());
    }
    UpdateContentHeight();
}

void TExchangeSettingsPanel::UpdateContentHeight() {
    int Bottom = 0;
    for (const TSection& S : fSections) {
        Bottom = std::max(Bottom, S.Header->y() + S.Header->height());
        if (S.Expanded)
            Bottom = std::max(Bottom, S.Body->y() + S.Body->height());
    }
    fContent->resize(viewport()->width(), Bottom + kGap);
}
