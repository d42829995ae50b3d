#include "ui/summary/SummaryPage.h"

#include "ui/summary/ChartPalette.h"

#include "portfolio/Summary.h"
#include "settings/SettingsSchema.h"
#include "ui/desktop/ErrorDisplay.h"
#include "ui/summary/HistoChart.h"
#include "ui/widgets/BusyIndicator.h"
#include "util/GeneralHelpers.h"
#include "util/NumberFormat.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QPieSeries>
#include <QVBoxLayout>

TSummaryPage::TSummaryPage(const TLedger& Ledger, QWidget* Parent) : QWidget(Parent), fLedger(Ledger) {
    setObjectName(QStringLiteral("SummaryPanel"));
    auto* L = new QVBoxLayout(this);
    L->setContentsMargins(0, 0, 0, 0);
    auto* Top = new QHBoxLayout();
    ChartModeCombo = new QComboBox(this);
    ChartModeCombo->addItems({QStringLiteral("Hour"), QStringLiteral("Day"), QStringLiteral("Week"),
                              QStringLiteral("Month"), QStringLiteral("Year"), QStringLiteral("Total")});
    ChartModeCombo->setCurrentIndex(1);
    ChartValueCombo = new QComboBox(this);
    ChartValueCombo->setEditable(true);
    // A typed symbol selects its coin; it never becomes an item of its own.
    ChartValueCombo->setInsertPolicy(QComboBox::NoInsert);
    ChartValueCombo->setCompleter(nullptr);
    ChartValueCombo->addItem(QStringLiteral("Portfolio value"));
    ChartValueCombo->setMinimumContentsLength(10);
    CurFIATLbl = new QLabel(this);
    CurBTCLbl = new QLabel(this);
    QFont Head = CurFIATLbl->font();
    Head.setPointSizeF(Head.pointSizeF() * 1.2);
    Head.setBold(true);
    CurFIATLbl->setFont(Head);
    CurBTCLbl->setFont(Head);
    CurFIATLbl->setStyleSheet(QStringLiteral("color: #6495ED;")); // cornflower blue
    CurBTCLbl->setStyleSheet(QStringLiteral("color: #D2691E;"));  // chocolate
    SumAnim = new TBusyIndicator(this);
    SumAnim->setToolTip(QStringLiteral("Updating the portfolio"));
    Top->addWidget(ChartModeCombo);
    Top->addWidget(ChartValueCombo);
    Top->addSpacing(8);
    Top->addWidget(CurFIATLbl);
    Top->addSpacing(12);
    Top->addWidget(CurBTCLbl);
    Top->addStretch();
    Top->addWidget(SumAnim);
    L->addLayout(Top);
    CursorValueLbl = new QLabel(this);
    CursorValueLbl->setMinimumHeight(CursorValueLbl->fontMetrics().height() * 3);
    CursorValueLbl->setAlignment(Qt::AlignRight | Qt::AlignTop);

    HistoChart = new THistoChart(this);
    HistoChart->setFixedHeight(ChartHeightFor(470));
    ChartAnim = new TBusyIndicator(HistoChart);
    NoDataChartLbl = new QLabel(QStringLiteral("no data"), HistoChart);
    NoDataChartLbl->setWordWrap(true);
    NoDataChartLbl->setAlignment(Qt::AlignCenter);
    NoDataChartLbl->setMaximumWidth(420);
    NoDataChartLbl->hide();
    auto* ChartBox = new QGridLayout();
    ChartBox->addWidget(HistoChart, 0, 0);
    ChartBox->addWidget(ChartAnim, 0, 0, Qt::AlignCenter);
    ChartBox->addWidget(NoDataChartLbl, 0, 0, Qt::AlignCenter);
    ChartBox->addWidget(CursorValueLbl, 0, 0, Qt::AlignTop | Qt::AlignRight);
    CursorValueLbl->setContentsMargins(0, 4, 48, 0);
    CursorValueLbl->raise(); // over the chart, clear of its right axis
    L->addLayout(ChartBox, 3);
    connect(HistoChart, &THistoChart::CursorValueChanged, this,
            [this](const QString& Text) { CursorValueLbl->setText(Text); });

    Series3 = new QPieSeries();
    auto* Pie = new QChart();
    Pie->setTitle(QStringLiteral("Portfolio"));
    Pie->setTitleBrush(QColor(0x64, 0x95, 0xED));
    QFont TitleFont = Pie->titleFont();
    TitleFont.setBold(true);
    Pie->setTitleFont(TitleFont);
    Pie->addSeries(Series3);
    Pie->legend()->setAlignment(Qt::AlignRight);
    Pie->setBackgroundRoundness(0);
    PortfolioChart = new QChartView(Pie, this);
    PortfolioChart->setRenderHint(QPainter::Antialiasing);
    PortfolioChart->setMinimumHeight(180);
    PortfolioAnim = new TBusyIndicator(PortfolioChart);
    PortfolioAnim->setToolTip(QStringLiteral("Pricing the portfolio"));
    NoDataPortfolioLbl = new QLabel(QStringLiteral("no data"), PortfolioChart);
    NoDataPortfolioLbl->hide();
    auto* PieBox = new QGridLayout();
    PieBox->addWidget(PortfolioChart, 0, 0);
    PieBox->addWidget(PortfolioAnim, 0, 0, Qt::AlignCenter);
    PieBox->addWidget(NoDataPortfolioLbl, 0, 0, Qt::AlignCenter);
    L->addLayout(PieBox, 2);

    FollowPalettes();

    connect(ChartModeCombo, &QComboBox::currentIndexChanged, this,
            [this](int) { Q_EMIT ChartChoiceChanged(); });
    connect(ChartValueCombo, &QComboBox::currentIndexChanged, this,
            [this](int) { Q_EMIT ChartChoiceChanged(); });
    // Typing selects the coin as soon as the text names one; Return with a text that names none puts
    // the selected item's text back.
    connect(ChartValueCombo->lineEdit(), &QLineEdit::textEdited, this,
            GuardedSlot<const QString&>(this, [this](const QString& Text) { SelectChartValue(Text); }));
    connect(ChartValueCombo->lineEdit(), &QLineEdit::returnPressed, this, GuardedSlot(this, [this] {
                if (!SelectChartValue(ChartValueCombo->currentText()))
                    ChartValueCombo->setEditText(ChartValueCombo->itemText(ChartValueCombo->currentIndex()));
            }));
}

void TSummaryPage::resizeEvent(QResizeEvent* Event) {
    QWidget::resizeEvent(Event);
    // The chart keeps its proportions: 0.4 of the page's width, at most 400 high.
    HistoChart->setFixedHeight(ChartHeightFor(width()));
}

bool TSummaryPage::SelectChartValue(const QString& Text) {
    const int Index = ChartValueCombo->findText(Text.trimmed(), Qt::MatchFixedString);
    if (Index < 0)
        return false;
    ChartValueCombo->setCurrentIndex(Index); // the index change draws the chart
    return true;
}

bool TSummaryPage::CoinSelected() const {
    return ChartValueCombo->currentIndex() != 0;
}

void TSummaryPage::AddCoinItems(const TFundsList& Funds) {
    for (const auto& Coin : Funds)
        if (ChartValueCombo->findText(Coin->Sym, Qt::MatchExactly) < 0)
            ChartValueCombo->addItem(Coin->Sym);
}

bool TSummaryPage::DrawHistoChart(const QString& Sym, const TGraphParams& Params, const TResAr& BTCValues,
                                  const TResAr& FIATValues, const QDateTime& Now) {
    ChartAnim->SetActive(false);
    SumAnim->SetActive(false);
    const bool HasBTC = Sym != QStringLiteral("BTC") && !BTCValues.empty();
    if (!HistoChart->SetSeries(Params, BTCValues, FIATValues, HasBTC, Now))
        return false;
    const QString FiatSymbol = CurrencyCodeToSign(FIATCurrency());
    if (!Sym.isEmpty()) {
        const TCoinStatus* S = fLedger.FundsList.Find(Sym);
        const TExtended ChangeFIAT = S ? S->ChangeFIAT : 0;
        const TExtended ChangeBTC = S ? S->ChangeBTC : 0;
        CurFIATLbl->setText(FormatNumber(2, false, FIATValues.back()) + u' ' + FiatSymbol + u' ' +
                            FormatNumber(2, true, ChangeFIAT) + QStringLiteral(" %"));
        if (HasBTC)
            CurBTCLbl->setText(FormatAmount(BitcoinSign, 8, BTCValues.back(), 0.001L) + u' ' +
                               FormatNumber(2, true, ChangeBTC) + QStringLiteral(" %"));
    } else {
        // A change against a start that is not positive (nothing held yet, or a debt) means nothing:
        // no percentage then.
        const auto Change = [](TExtended Now, TExtended First) {
            return First > 0 ? u' ' + FormatNumber(2, true, Now * 100 / First - 100) + QStringLiteral(" %")
                             : QString();
        };
        CurFIATLbl->setText(FIATCurrency() + Change(fLedger.TotalFIATValue, FIATValues.front()));
        if (HasBTC)
            CurBTCLbl->setText(QStringLiteral("BTC") + Change(fLedger.TotalBTCValue, BTCValues.front()));
    }
    CurFIATLbl->show();
    CurBTCLbl->setVisible(HasBTC);
    return true;
}

void TSummaryPage::DrawAllocationPie() {
    Series3->clear();
    const std::vector<TPieSlice> Slices = AllocationSlices(fLedger.FundsList, fLedger.TotalFIATValue);
    NoDataPortfolioLbl->setVisible(Slices.empty());
    TExtended Total = 0;
    for (const TPieSlice& S : Slices)
        Total += S.Value;
    for (const TPieSlice& S : Slices) {
        QPieSlice* Slice = Series3->append(S.Label, static_cast<double>(S.Value));
        // The legend shows each slice's share in front of its name; a coin nobody could price is named
        // as such, never as 0 %.
        Slice->setLabel(S.Priced
                            ? QStringLiteral("%1 % %2").arg(FormatFixed(S.Value * 100 / Total, 1), S.Label)
                            : QStringLiteral("%1: %2").arg(S.Label, NoPriceText));
        Slice->setBorderColor(palette().color(QPalette::Base));
    }
}

void TSummaryPage::FollowPalettes() {
    FollowPalette(*HistoChart->chart(), palette());
    FollowPalette(*PortfolioChart->chart(), palette());
    for (QPieSlice* Slice : Series3->slices())
        Slice->setBorderColor(palette().color(QPalette::Base));
}

void TSummaryPage::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    // A desktop that changes its theme while the window is open.
    if (Event->type() == QEvent::PaletteChange)
        FollowPalettes();
}

void TSummaryPage::SeriesNoData() {
    HistoChart->ClearSeries();
    ChartAnim->SetActive(false);
    SumAnim->SetActive(false);
    // A new user's empty ledger: say where the entries come from.
    NoDataChartLbl->setText(fLedger.TradesList.IsEmpty() ? EmptyLedgerText : QStringLiteral("no data"));
    NoDataChartLbl->show();
}

void TSummaryPage::SeriesStarted() {
    NoDataChartLbl->hide();
    SumAnim->SetActive(true);
}

void TSummaryPage::ShowStarting() {
    CursorValueLbl->clear();
    CurFIATLbl->hide();
    CurBTCLbl->hide();
    PortfolioAnim->SetActive(true);
    ChartAnim->SetActive(true);
}

void TSummaryPage::ClearValueSeries() {
    HistoChart->ClearSeries();
}

void TSummaryPage::ApplySettings(const TSettings& S) {
    const QSignalBlocker Quiet(ChartModeCombo); // the first valuation draws the chart
    ChartModeCombo->setCurrentIndex(S.ChartMode);
}

void TSummaryPage::StoreSettings(TSettings& S) const {
    S.ChartMode = ChartModeCombo->currentIndex();
}
