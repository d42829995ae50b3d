#include "ui/settings/ExchangeSettingsPanel.h"

#include "ui/desktop/ErrorDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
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
    S.Body->resize(BodyWidth, 0);
    S.Info = new QLabel(S.Body);
    S.Info->setWordWrap(true);
    S.Info->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (HasAPIChoice(Index)) {
        S.API = new QComboBox(S.Body);
        S.API->setObjectName(QStringLiteral("ExchangeAPI%1").arg(Index));
        S.API->addItems({QStringLiteral("Current API"), QStringLiteral("Legacy API")});
        S.API->setCurrentIndex(Exchange.API() == TExchangeAPI::Legacy ? 1 : 0);
        connect(S.API, &QComboBox::currentIndexChanged, this, GuardedSlot<int>(this, [this, Index](int I) {
                    ExchangeAPIChange(Index, I == 1 ? TExchangeAPI::Legacy : TExchangeAPI::Current);
                }));
    }
    for (int F = 0; F < ExchangeFieldCount; ++F) {
        auto* Label = new QLabel(S.Body);
        Label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        S.FieldLabels[F] = Label;
        auto* Edit = new QLineEdit(Exchange.Field(F), S.Body);
        Edit->setObjectName(QStringLiteral("ExchangeEdit%1_%2").arg(Index).arg(F));
        connect(Edit, &QLineEdit::editingFinished, this,
                GuardedSlot(this, [this, Index, F, Edit] { ExchangeEditExit(Index, F, Edit->text()); }));
        S.Edits[F] = Edit;
        if (F == efPairs && Index == exBinance) {
            S.FindPairs = new QPushButton(QStringLiteral("Find my pairs"), S.Body);
            S.FindPairs->setObjectName(QStringLiteral("ExchangeFindPairs%1").arg(Index));
            S.FindPairs->setToolTip(
                QStringLiteral("Asks Binance which pairs your account has traded, among the "
                               "coins it holds or moved; you choose which to add"));
            connect(S.FindPairs, &QPushButton::clicked, this,
                    GuardedSlot(this, [this, Index] { Q_EMIT FindPairsRequested(Index); }));
        }
        if (F == efSecretKey || F == efPassphrase || F == efExtra2) {
            Edit->setEchoMode(QLineEdit::Password);
            auto* Show = new QToolButton(S.Body);
            Show->setObjectName(QStringLiteral("ExchangeShow%1_%2").arg(Index).arg(F));
            Show->setText(QStringLiteral("Show"));
            Show->setCheckable(true);
            Show->setToolTip(QStringLiteral("Show or hide what this field holds"));
            connect(Show, &QToolButton::toggled, this,
                    GuardedSlot<bool>(this, [this, Index, F](bool Shown) { ShowSecret(Index, F, Shown); }));
            S.ShowBtns[F] = Show;
        }
    }
    if (Exchange.Form().MultiLineSecret) {
        S.SecretLines = new QPlainTextEdit(S.Body);
        S.SecretLines->setObjectName(QStringLiteral("ExchangeSecretLines%1").arg(Index));
        S.SecretLines->setLineWrapMode(QPlainTextEdit::NoWrap);
        S.SecretLines->hide();
        connect(S.SecretLines, &QPlainTextEdit::textChanged, this, GuardedSlot(this, [this, Index] {
                    TSection& Sec = fSections[Index];
                    if (Sec.SecretLines->isHidden())
                        return;
                    Sec.Edits[efSecretKey]->setText(Sec.SecretLines->toPlainText());
                    ExchangeEditExit(Index, efSecretKey, Sec.SecretLines->toPlainText());
                }));
    }
    LayoutBody(Index);
    S.Body->hide();
    S.Header->show(); // also when the page is built while already on screen
}

void TExchangeSettingsPanel::ShowSecret(int Index, int Field, bool Shown) {
    TSection& S = fSections[Index];
    QLineEdit* Edit = S.Edits[Field];
    if (!(S.SecretLines && Field == efSecretKey)) {
        Edit->setEchoMode(Shown ? QLineEdit::Normal : QLineEdit::Password);
        return;
    }
    // A key file's text: its lines in their own field while shown, masked in one line otherwise.
    if (Shown)
        S.SecretLines->setPlainText(Edit->text());
    S.SecretLines->setVisible(Shown);
    Edit->setVisible(!Shown);
    LayoutBody(Index);
    FlowSectionsAfter(Index);
    if (Shown)
        S.SecretLines->setFocus();
}

void TExchangeSettingsPanel::LayoutBody(int Index) {
    TSection& S = fSections[Index];
    const TExchangeForm Form = fExchanges[Index]->Form();
    const int Width = S.Body->width() - 16;
    int Bottom = 0;
    S.Info->setText(Form.Info);
    S.Info->setVisible(!Form.Info.isEmpty());
    if (!Form.Info.isEmpty()) {
        const int Height = S.Info->heightForWidth(Width);
        S.Info->setGeometry(8, 8, Width, std::max(Height, S.Info->fontMetrics().height() * 2 + 4));
        Bottom = S.Info->y() + S.Info->height();
    }
    if (S.API) {
        S.API->setGeometry(8, Bottom + 8, std::min(Width, 200), S.API->sizeHint().height());
        Bottom = S.API->y() + S.API->height();
    }
    S.Labels.clear();
    // Pairs first, then key and secret, then what else the API asks for.
    for (int F = 0; F < ExchangeFieldCount; ++F) {
        QLabel* Label = S.FieldLabels[F];
        QLineEdit* Edit = S.Edits[F];
        const QString Caption = Form.Label(F);
        QToolButton* Show = S.ShowBtns[F];
        Label->setVisible(!Caption.isEmpty());
        Edit->setVisible(!Caption.isEmpty());
        if (Show)
            Show->setVisible(!Caption.isEmpty());
        if (F == efPairs && S.FindPairs)
            S.FindPairs->setVisible(!Caption.isEmpty());
        if (Caption.isEmpty())
            continue;
        Label->setText(Caption);
        Label->adjustSize();
        Label->move(8, Bottom + 8);
        QWidget* Beside = Show ? static_cast<QWidget*>(Show)
                               : (F == efPairs && S.FindPairs ? static_cast<QWidget*>(S.FindPairs) : nullptr);
        const int ShowWidth = Beside ? Beside->sizeHint().width() + 4 : 0;
        Edit->setGeometry(8, Label->y() + Label->height() + 6, Width - ShowWidth, Edit->sizeHint().height());
        if (Beside)
            Beside->setGeometry(8 + Width - ShowWidth + 4, Edit->y(), ShowWidth - 4, Edit->height());
        S.Labels.push_back(Label);
        Bottom = Edit->y() + Edit->height();
        const bool Lines = S.SecretLines && F == efSecretKey && Show && Show->isChecked();
        if (Lines) {
            // A PEM key has six lines of 64 characters.
            Edit->setVisible(false);
            S.SecretLines->setGeometry(Edit->x(), Edit->y(), Edit->width(),
                                       S.SecretLines->fontMetrics().lineSpacing() * 7 + 12);
            Bottom = S.SecretLines->y() + S.SecretLines->height();
        }
    }
    S.Body->resize(S.Body->width(), Bottom + 8);
}

void TExchangeSettingsPanel::SetPairs(int Exchange, const QString& Pairs) {
    fSections[Exchange].Edits[efPairs]->setText(Pairs);
    ExchangeEditExit(Exchange, efPairs, Pairs);
}

void TExchangeSettingsPanel::ExchangeAPIChange(int Exchange, TExchangeAPI API) {
    TExchangeData& E = *fExchanges[Exchange];
    E.SetAPI(API);
    TSection& S = fSections[Exchange];
    if (S.API)
        S.API->setCurrentIndex(API == TExchangeAPI::Legacy ? 1 : 0);
    LayoutBody(Exchange);
    S.Check->setVisible(E.HasInfo());
    FlowSectionsAfter(Exchange);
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
    FlowSectionsAfter(K);
}

void TExchangeSettingsPanel::FlowSectionsAfter(int K) {
    const TSection& S = fSections[K];
    int Y = S.Header->y() + S.Header->height() + (S.Expanded ? S.Body->height() : 0);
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
    }
    for (int I = 0; I < ExchangeCount; ++I)
        LayoutBody(I);
    FlowSectionsAfter(0);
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
