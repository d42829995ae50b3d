#include "ui/report/ReportResultView.h"

#include "reports/ShortfallText.h"
#include "ui/desktop/ErrorDisplay.h"
#include "ui/report/ReportDocument.h"
#include "ui/report/ResultModels.h"
#include "ui/summary/ChartPalette.h"
#include "util/FileIO.h"
#include "util/NumberFormat.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCursor>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <QValueAxis>
#include <set>

namespace {

constexpr int EntryIdRole = Qt::UserRole + 1;

QTableView* NewTable(QWidget* Parent, const QString& Name) {
    auto* Table = new QTableView(Parent);
    Table->setAccessibleName(Name);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->verticalHeader()->hide();
    // Column widths from the first rows and the visible ones: measuring every cell of 100 000 rows
    // would hold the window for seconds.
    Table->horizontalHeader()->setResizeContentsPrecision(50);
    Table->verticalHeader()->setResizeContentsPrecision(50);
    Table->setWordWrap(false);
    return Table;
}

} // namespace

TReportResultView::TReportResultView(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("ReportResultView"));
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    OutOfDateLbl = new QLabel(QStringLiteral("Out of date: Generate again"), this);
    OutOfDateLbl->setStyleSheet(QStringLiteral("font-weight: bold"));
    OutOfDateLbl->hide();
    Layout->addWidget(OutOfDateLbl);
    auto* Buttons = new QHBoxLayout();
    SaveCsvBtn = new QPushButton(QStringLiteral("Save CSV\u2026"), this);
    SavePdfBtn = new QPushButton(QStringLiteral("Save PDF\u2026"), this);
    PrintBtn = new QPushButton(QStringLiteral("Print\u2026"), this);
    SavedLbl = new QLabel(this);
    SavedLbl->setWordWrap(true);
    SavedLbl->setOpenExternalLinks(true);
    SavedLbl->setTextInteractionFlags(Qt::TextBrowserInteraction);
    Buttons->addWidget(SaveCsvBtn);
    Buttons->addWidget(SavePdfBtn);
    Buttons->addWidget(PrintBtn);
    Buttons->addWidget(SavedLbl, 1);
    Layout->addLayout(Buttons);
    Tabs = new QTabWidget(this);
    Layout->addWidget(Tabs);

    fYears = new TYearsModel(this);
    YearsTable = NewTable(this, QStringLiteral("Yearly summary"));
    YearsTable->setModel(fYears);
    Tabs->addTab(YearsTable, QStringLiteral("Years"));

    auto* Sales = new QWidget(this);
    auto* SalesLayout = new QVBoxLayout(Sales);
    auto* Filter = new QHBoxLayout();
    auto* CoinLbl = new QLabel(QStringLiteral("Coin:"), Sales);
    CoinCombo = new QComboBox(Sales);
    CoinCombo->setAccessibleName(QStringLiteral("Coin"));
    CoinLbl->setBuddy(CoinCombo);
    Filter->addWidget(CoinLbl);
    Filter->addWidget(CoinCombo);
    Filter->addStretch();
    SalesLayout->addLayout(Filter);
    fSales = new TSalesModel(this);
    fFilter = new TSalesFilter(fSales, this);
    SalesTable = NewTable(Sales, QStringLiteral("Sales"));
    SalesTable->setModel(fFilter);
    SalesTable->setSortingEnabled(true);
    SalesTable->sortByColumn(TSalesModel::cSold, Qt::AscendingOrder);
    SalesLayout->addWidget(SalesTable);
    SalesTotalsLbl = new QLabel(Sales);
    SalesTotalsLbl->setWordWrap(true);
    SalesLayout->addWidget(SalesTotalsLbl);
    Tabs->addTab(Sales, QStringLiteral("Sales"));

    MissingList = new QListWidget(this);
    MissingList->setAccessibleName(QStringLiteral("What is missing"));
    Tabs->addTab(MissingList, QStringLiteral("Missing"));

    Chart = new QChartView(this);
    Chart->setAccessibleName(QStringLiteral("Chart of the years"));
    Chart->setRenderHint(QPainter::Antialiasing);
    Tabs->addTab(Chart, QStringLiteral("Chart"));

    connect(YearsTable->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            GuardedSlot<const QModelIndex&, const QModelIndex&>(
                this, [this](const QModelIndex& Current, const QModelIndex&) {
                    if (Current.isValid())
                        SelectYear(fYears->Years()[static_cast<size_t>(Current.row())].Year);
                }));
    connect(CoinCombo, &QComboBox::currentIndexChanged, this, GuardedSlot<int>(this, [this](int Index) {
                fFilter->SetCoin(Index <= 0 ? QString() : CoinCombo->itemText(Index));
                UpdateTotals();
            }));
    // A double-click or Return on an item opens its entry.
    connect(MissingList, &QListWidget::itemActivated, this,
            GuardedSlot<QListWidgetItem*>(this, [this](QListWidgetItem* Item) {
                if (Item)
                    Q_EMIT OpenEntry(Item->data(EntryIdRole).toInt());
            }));
    ChoosePdfFile = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save PDF"), QString(),
                                            QStringLiteral("PDF Files (*.pdf)"));
    };
    ChooseCsvFile = [this] {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save CSV"), QString(),
                                            QStringLiteral("CSV Files (*.csv);;All Files (*.*)"));
    };
    // The chosen file, with the layout's suffix when the user typed none.
    const auto SaveTo = [this](const std::function<QString()>& Choose, const QString& Suffix,
                               bool (TReportResultView::*Save)(const QString&)) {
        QString File = Choose();
        if (File.isEmpty())
            return;
        if (QFileInfo(File).suffix().isEmpty())
            File += u'.' + Suffix;
        (this->*Save)(File);
    };
    connect(SaveCsvBtn, &QPushButton::clicked, this, GuardedSlot(this, [this, SaveTo] {
                SaveTo(ChooseCsvFile, QStringLiteral("csv"), &TReportResultView::SaveCsv);
            }));
    connect(SavePdfBtn, &QPushButton::clicked, this, GuardedSlot(this, [this, SaveTo] {
                SaveTo(ChoosePdfFile, QStringLiteral("pdf"), &TReportResultView::SavePdf);
            }));
    connect(PrintBtn, &QPushButton::clicked, this, GuardedSlot(this, [this] { PrintResult(); }));
    setEnabled(false);
}

bool TReportResultView::SavePdf(const QString& FileName) {
    if (!fResult)
        return false;
    const QString Error =
        TReportDocument(*fResult, FIATCurrency(), QDateTime::currentDateTime()).WritePdf(FileName);
    SavedLbl->setText(
        (Error.isEmpty() ? QStringLiteral("Wrote %1").arg(QDir::toNativeSeparators(FileName)) : Error)
            .toHtmlEscaped());
    return Error.isEmpty();
}

bool TReportResultView::SaveCsv(const QString& FileName) {
    if (!fResult)
        return false;
    TSaveOptions Options;
    Options.Permissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    const QString Error = SaveToFile(FileName, fResult->Csv, Options);
    if (!Error.isEmpty()) {
        SavedLbl->setText(Error.toHtmlEscaped());
        return false;
    }
    const QString Folder = QFileInfo(FileName).absolutePath();
    SavedLbl->setText(QStringLiteral("Wrote %1 rows to %2 &nbsp;<a href=\"%3\">Open folder</a>")
                          .arg(QLocale().toString(fResult->CsvRows),
                               QDir::toNativeSeparators(FileName).toHtmlEscaped(),
                               QUrl::fromLocalFile(Folder).toString().toHtmlEscaped()));
    return true;
}

void TReportResultView::PrintResult() {
    if (!fResult)
        return;
    QPrinter Printer;
    QPrintDialog Dialog(&Printer, this);
    if (Dialog.exec() != QDialog::Accepted)
        return;
    TReportDocument(*fResult, FIATCurrency(), QDateTime::currentDateTime()).Print(Printer);
}

void TReportResultView::Show(std::shared_ptr<const TReportResult> Result) {
    fResult = std::move(Result);
    OutOfDateLbl->hide();
    setEnabled(true);
    fYears->SetYears(fResult ? fResult->Years() : std::vector<TYearFigures>{});
    // The latest year first: what a user files. The table is filtered and sorted once, at its reset.
    const int Latest = fYears->rowCount() > 0 ? fYears->Years().back().Year : 0;
    fFilter->Prepare(Latest, {});
    fSales->SetResult(fResult);
    YearsTable->resizeColumnsToContents();
    FillCoins();
    FillMissing();
    DrawChart();
    const int Last = fYears->rowCount() - 1;
    if (Last >= 0)
        YearsTable->selectRow(Last);
    SelectYear(Latest);
    SalesTable->resizeColumnsToContents();
    Tabs->setTabText(2, QStringLiteral("Missing (%1)").arg(MissingList->count()));
}

void TReportResultView::MarkOutOfDate() {
    if (fResult)
        OutOfDateLbl->show();
}

bool TReportResultView::IsOutOfDate() const {
    return !OutOfDateLbl->isHidden();
}

void TReportResultView::SelectYear(int Year) {
    fFilter->SetYear(Year);
    UpdateTotals();
}

void TReportResultView::UpdateTotals() {
    TExtended Cost = 0, Proceeds = 0, Gain = 0, Taxable = 0;
    const int Rows = fFilter->rowCount();
    for (int R = 0; R < Rows; ++R) {
        const TResultRow& Row = fSales->Row(fFilter->mapToSource(fFilter->index(R, 0)).row());
        Cost += Row.Cost;
        Proceeds += Row.Proceeds;
        Gain += Row.Gain;
        Taxable += Row.Taxable;
    }
    const QString Year = fFilter->Year() ? QString::number(fFilter->Year()) : QStringLiteral("all years");
    SalesTotalsLbl->setText(
        QStringLiteral("%1 rows of %2: proceeds %3, cost %4, gain %5, taxable before any limit %6")
            .arg(Rows)
            .arg(Year, FormatFixed(Proceeds, 2), FormatFixed(Cost, 2), FormatFixed(Gain, 2),
                 FormatFixed(Taxable, 2)));
}

void TReportResultView::FillCoins() {
    const QSignalBlocker Quiet(CoinCombo);
    CoinCombo->clear();
    CoinCombo->addItem(QStringLiteral("All coins"));
    std::set<QString> Coins;
    if (fResult)
        for (const TResultRow& R : fResult->Rows())
            Coins.insert(R.Sym);
    for (const QString& C : Coins)
        CoinCombo->addItem(C);
}

void TReportResultView::FillMissing() {
    MissingList->clear();
    if (!fResult)
        return;
    const auto Add = [this](const QString& Text, std::int32_t Id) {
        auto* Item = new QListWidgetItem(Text, MissingList);
        Item->setData(EntryIdRole, Id);
        Item->setToolTip(QStringLiteral("Double-click or press Return to see the entry"));
    };
    for (const TMissingPriceAt& M : fResult->MissingPrices) {
        QString Text = NoPriceNote(M.Sym, M.MomentMs);
        Text[0] = Text[0].toUpper();
        Text += QStringLiteral(": needed by the entry of ") +
                DateOf(M.Date).toString(QStringLiteral("dd.MM.yyyy"));
        if (!M.Exchange.isEmpty())
            Text += QStringLiteral(" (") + M.Exchange + u')';
        Add(Text, M.EntryId);
    }
    for (const TShortfall& S : fResult->Shortfalls)
        Add(ShortfallText({S}), S.EntryId);
}

void TReportResultView::DrawChart() {
    auto* NewChart = new QChart();
    NewChart->setTitle(QStringLiteral("Per year"));
    const std::vector<TYearFigures> Years = fResult ? fResult->Years() : std::vector<TYearFigures>{};
    auto* Series = new QBarSeries(NewChart);
    const QPalette P = palette();
    const struct {
        const char* Name;
        TExtended TYearFigures::*Field;
        QColor Colour;
    } Bars[] = {{"Short-term net", &TYearFigures::ShortTermNet, P.color(QPalette::Highlight)},
                {"Long-term net", &TYearFigures::LongTermNet, P.color(QPalette::Link)},
                {"Income", &TYearFigures::Income, P.color(QPalette::Mid)}};
    QStringList Categories;
    for (const TYearFigures& Y : Years)
        Categories << QString::number(Y.Year);
    for (const auto& Bar : Bars) {
        auto* Set = new QBarSet(QString::fromLatin1(Bar.Name), Series);
        Set->setColor(Bar.Colour);
        for (const TYearFigures& Y : Years)
            *Set << static_cast<double>(Y.*Bar.Field);
        const QString Name = QString::fromLatin1(Bar.Name);
        connect(Set, &QBarSet::hovered, this, [Set, Name, Categories](bool Over, int Index) {
            if (Over && Index >= 0 && Index < Categories.size())
                QToolTip::showText(
                    QCursor::pos(),
                    QStringLiteral("%1 %2: %3").arg(Name, Categories[Index], FormatFixed(Set->at(Index), 2)));
            else
                QToolTip::hideText();
        });
        Series->append(Set);
    }
    NewChart->addSeries(Series);
    auto* X = new QBarCategoryAxis(NewChart);
    X->append(Categories);
    NewChart->addAxis(X, Qt::AlignBottom);
    Series->attachAxis(X);
    auto* Y = new QValueAxis(NewChart);
    NewChart->addAxis(Y, Qt::AlignLeft);
    Series->attachAxis(Y);
    FollowPalette(*NewChart, P);
    QChart* Old = Chart->chart();
    Chart->setChart(NewChart);
    delete Old;
}
