#include "ui/report/ReportPanel.h"

#include "ui/widgets/DateTyping.h"

#include "reports/ReportWriter.h"
#include "settings/SettingsSchema.h"
#include "ui/desktop/ErrorDisplay.h"
#include "ui/report/ReportResultView.h"
#include "ui/widgets/BusyIndicator.h"
#include "ui/widgets/WorkProgress.h"
#include "util/LocaleFormats.h"
#include "util/TextParsing.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

TReportPanel::TReportPanel(QWidget* Parent) : QWidget(Parent) {
    setObjectName(QStringLiteral("ReportPanel"));
    auto* Grid = new QGridLayout(this);
    int Row = 0;
    auto AddRow = [&](const QString& Caption, QWidget* Field, QWidget* After = nullptr) {
        auto* Label = new QLabel(Caption, this);
        Grid->addWidget(Label, Row, 0);
        Grid->addWidget(Field, Row, 1);
        if (After)
            Grid->addWidget(After, Row, 2);
        ++Row;
        return Label;
    };
    ReportModeCombo = new QComboBox(this);
    ReportModeCombo->addItems({QStringLiteral("Capital gains"), QStringLiteral("Gains per trade"),
                               QStringLiteral("Yearly summary")});
    AddRow(QStringLiteral("Mode:"), ReportModeCombo);
    ReportTimeCombo = new QComboBox(this);
    AddRow(QStringLiteral("Time frame:"), ReportTimeCombo);
    DateFromEdit = new QDateEdit(QDate::currentDate(), this);
    DateFromEdit->setDisplayFormat(ShortDateFormat());
    DateFromEdit->setCalendarPopup(true);
    DateFromLbl = AddRow(QStringLiteral("From:"), DateFromEdit);
    DateToEdit = new QDateEdit(QDate::currentDate(), this);
    DateToEdit->setDisplayFormat(ShortDateFormat());
    DateToEdit->setCalendarPopup(true);
    DateToLbl = AddRow(QStringLiteral("To:"), DateToEdit);
    TaxFreeEdit = new QLineEdit(QStringLiteral("12"), this);
    TaxFreeEdit->setValidator(new QIntValidator(0, 1200, TaxFreeEdit)); // whole months only
    TaxFreeMonthsLbl = new QLabel(QStringLiteral("Months"), this);
    TaxFreeLbl = AddRow(QStringLiteral("Tax-free after:"), TaxFreeEdit, TaxFreeMonthsLbl);
    NoTaxFreeCheck = new QCheckBox(QStringLiteral("No tax-free period"), this);
    NoTaxFreeCheck->setToolTip(QStringLiteral("Every gain is taxable, however long the coins were held."));
    Grid->addWidget(NoTaxFreeCheck, Row++, 1, 1, 2);
    ExemptEdit = new QLineEdit(this);
    ExemptEdit->setPlaceholderText(QStringLiteral("none"));
    ExemptEdit->setToolTip(QStringLiteral(
        "A year whose short-term net is below this amount owes nothing (for example 1000 in Germany from "
        "2024). Empty: no limit."));
    ExemptLbl = AddRow(QStringLiteral("Exempt below:"), ExemptEdit);
    OrderCombo = new QComboBox(this);
    OrderCombo->addItems({QStringLiteral("FIFO"), QStringLiteral("LIFO"), QStringLiteral("HIFO")});
    AddRow(QStringLiteral("Order:"), OrderCombo);
    LotsCombo = new QComboBox(this);
    LotsCombo->addItems({QStringLiteral("All exchanges together"), QStringLiteral("Each exchange apart")});
    LotsCombo->setToolTip(QStringLiteral(
        "Each exchange apart: a sale takes only the lots bought on its own exchange (or moved there), as "
        "Germany and, from 2025, the US expect."));
    AddRow(QStringLiteral("Lots:"), LotsCombo);
    TransfersCheck = new QCheckBox(QStringLiteral("Treat moves between my exchanges as transfers"), this);
    TransfersCheck->setChecked(true);
    TransfersCheck->setToolTip(QStringLiteral(
        "A withdrawal and a deposit of the same coins on another of your exchanges within a week keep "
        "the coins' cost and acquisition date; only the network fee leaves them."));
    Grid->addWidget(TransfersCheck, Row++, 1, 1, 2); // its text runs past the fields
    FileEdit = new QLineEdit(this);
    BrowseBtn = new QPushButton(QStringLiteral("Browse"), this);
    AddRow(QStringLiteral("File:"), FileEdit, BrowseBtn);
    OpenReportCheck = new QCheckBox(QStringLiteral("Open upon completion"), this);
    OpenReportCheck->setChecked(true);
    Grid->addWidget(OpenReportCheck, Row++, 1);
    auto* Buttons = new QHBoxLayout();
    GenReportBtn = new QPushButton(QStringLiteral("Generate"), this);
    ReportAnim = new TBusyIndicator(this);
    Buttons->addWidget(GenReportBtn);
    Buttons->addWidget(ReportAnim);
    ReportStatusLbl = new QLabel(this);
    Buttons->addWidget(ReportStatusLbl);
    Buttons->addStretch();
    Grid->addLayout(Buttons, Row++, 1);
    ReportResultLbl = new QLabel(this);
    ReportResultLbl->setWordWrap(true);
    Grid->addWidget(ReportResultLbl, Row++, 1, 1, 2);
    ResultView = new TReportResultView(this);
    Grid->addWidget(ResultView, Row, 0, 1, 3);
    Grid->setRowStretch(Row, 1);
    Grid->setColumnStretch(1, 1);

    connect(ReportModeCombo, &QComboBox::currentIndexChanged, this,
            GuardedSlot<int>(this, [this](int) { ReportModeComboChange(); }));
    connect(ReportTimeCombo, &QComboBox::currentIndexChanged, this,
            GuardedSlot<int>(this, [this](int) { ReportTimeComboChange(); }));
    connect(NoTaxFreeCheck, &QCheckBox::toggled, this,
            GuardedSlot<bool>(this, [this](bool) { ReportModeComboChange(); }));
    connect(FileEdit, &QLineEdit::textChanged, this,
            GuardedSlot<const QString&>(this, [this](const QString&) { FileEditChange(); }));
    connect(BrowseBtn, &QPushButton::clicked, this, GuardedSlot(this, [this] { BrowseBtnClick(); }));
    connect(GenReportBtn, &QPushButton::clicked, this, [this] { Q_EMIT GenerateClicked(); });
    // A result made with other options no longer answers the question on the page.
    const auto Stale = [this] { ResultView->MarkOutOfDate(); };
    for (QComboBox* C : {ReportModeCombo, ReportTimeCombo, OrderCombo, LotsCombo})
        connect(C, &QComboBox::currentIndexChanged, this, Stale);
    for (QLineEdit* E : {TaxFreeEdit, ExemptEdit})
        connect(E, &QLineEdit::textChanged, this, Stale);
    for (QCheckBox* C : {NoTaxFreeCheck, TransfersCheck})
        connect(C, &QCheckBox::toggled, this, Stale);
    for (QDateEdit* D : {DateFromEdit, DateToEdit}) {
        connect(D, &QDateEdit::dateChanged, this, Stale);
        SelectSectionOnClick(D);
    }
    FileEditChange();
}

void TReportPanel::FillReportTimeFrames(const QDate& Today) {
    ReportTimeCombo->clear();
    ReportTimeCombo->addItems(ReportTimeFrameItems(Today));
    ReportModeCombo->setCurrentIndex(0);
    ReportTimeCombo->setCurrentIndex(0);
    OrderCombo->setCurrentIndex(0);
    ReportModeComboChange();
    ReportTimeComboChange();
}

void TReportPanel::ReportModeComboChange() {
    // The tax-free period matters for capital gains and the yearly summary, the limit for the summary.
    const int Mode = ReportModeCombo->currentIndex();
    const bool Period = Mode == rmGains || Mode == rmSummary;
    TaxFreeEdit->setVisible(Period);
    TaxFreeLbl->setVisible(Period);
    TaxFreeMonthsLbl->setVisible(Period);
    NoTaxFreeCheck->setVisible(Period);
    TaxFreeEdit->setEnabled(!NoTaxFreeCheck->isChecked());
    ExemptLbl->setVisible(Mode == rmSummary);
    ExemptEdit->setVisible(Mode == rmSummary);
}

void TReportPanel::ReportTimeComboChange() {
    const bool Custom = ReportTimeCombo->currentIndex() + 1 == ReportTimeCombo->count();
    for (QWidget* W : std::initializer_list<QWidget*>{DateFromLbl, DateFromEdit, DateToLbl, DateToEdit})
        W->setVisible(Custom);
}

void TReportPanel::CancelRunning() {
    if (fCancel)
        fCancel->store(true);
}

QString TReportPanel::OptionsProblem() const {
    const QString Limit = ExemptEdit->text().trimmed();
    if (ReportModeCombo->currentIndex() == rmSummary && !Limit.isEmpty()) {
        const std::optional<TExtended> Value = ParseTypedNumber(Limit);
        if (!Value || !(*Value >= 0))
            return QStringLiteral(
                       "Exempt below: \u201c%1\u201d is not an amount; write it as %2, or leave it "
                       "empty for no limit")
                .arg(Limit, TypedNumberForms());
    }
    return {};
}

bool TReportPanel::Generate(TLedger& Ledger, TPriceService& Prices, QStatusBar* Status,
                            const std::function<void()>& Pump, bool Closing) {
    // A limit that is not a number would otherwise count as none without a word.
    if (const QString Problem = OptionsProblem(); !Problem.isEmpty()) {
        ReportResultLbl->setText(Problem);
        return false;
    }
    const TReportParams Report = Params(QDate::currentDate());
    // The report's own flag: the Cancel button and a close both stop it at the next request.
    fCancel = std::make_shared<std::atomic<bool>>(Closing);
    const TCancelFlag Cancel = fCancel;
    TWorkProgress Work(Status);
    Work.Show(QStringLiteral("Writing the report"));
    const auto Breathe = [&] {
        if (Pump)
            Pump();
        if (Work.Cancelled())
            Cancel->store(true);
    };
    GenReportBtn->setEnabled(false);
    ReportAnim->SetActive(true);
    // Restored on every way out, errors included; the error then reaches the error display.
    struct TRestore {
        TReportPanel* P;
        ~TRestore() {
            P->fCancel.reset();
            QGuiApplication::restoreOverrideCursor();
            P->ReportAnim->SetActive(false);
            P->ReportStatusLbl->clear();
            P->FileEditChange();
        }
    } Restore{this};
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    ReportResultLbl->clear();
    const TReportSummary Done = GenerateReport(Ledger, Prices, FileName(), Report, Breathe, Cancel,
                                               [this, &Work](const QString& Text) {
                                                   ReportStatusLbl->setText(Text);
                                                   Work.Show(Text);
                                               });
    if (Done.Written) {
        QString Result = QStringLiteral("Wrote %1 rows to %2").arg(Done.Rows).arg(FileName());
        if (Done.Transfers > 0)
            Result += QStringLiteral("; ") + TransfersUsedText(Done.Transfers);
        // A report with silent zeros is worse than none: the missing prices are named where the
        // result is, and in a warning that has to be answered.
        const QString Missing = Done.Warnings();
        if (!Missing.isEmpty())
            Result += u'\n' + Missing;
        ReportResultLbl->setText(Result);
        ResultView->Show(Done.Result);
        if (!Missing.isEmpty())
            QMessageBox::warning(this,
                                 Done.Shortfalls.empty() ? QStringLiteral("Prices missing")
                                                         : QStringLiteral("Report incomplete"),
                                 Missing);
    }
    return Done.Written;
}

void TReportPanel::FileEditChange() {
    GenReportBtn->setEnabled(FileEdit->text().size() > 4);
}

void TReportPanel::BrowseBtnClick() {
    QFileDialog Dialog(this, QString(), FileEdit->text());
    Dialog.setAcceptMode(QFileDialog::AcceptSave);
    Dialog.setDefaultSuffix(QStringLiteral("csv"));
    Dialog.setNameFilters({QStringLiteral("CSV Files (*.csv)"), QStringLiteral("All Files (*.*)")});
    if (!FileEdit->text().isEmpty())
        Dialog.selectFile(FileEdit->text());
    if (Dialog.exec() == QDialog::Accepted && !Dialog.selectedFiles().isEmpty())
        FileEdit->setText(Dialog.selectedFiles().first());
}

TReportParams TReportPanel::Params(const QDate& Today) const {
    TReportParams P;
    P.Mode = ReportModeCombo->currentIndex();
    P.Order = OrderCombo->currentIndex();
    P.Transfers = TransfersCheck->isChecked();
    if (P.Transfers && TransferChoices)
        P.Choices = TransferChoices();
    P.TaxFreeMonths = NoTaxFreeCheck->isChecked() ? -1 : TaxFreeMonthsFromText(TaxFreeEdit->text());
    P.Lots = LotsCombo->currentIndex();
    if (P.Mode == rmSummary)
        P.ExemptBelow = ParseTypedNumber(ExemptEdit->text().trimmed());
    if (IncomeMarks)
        P.Income = IncomeMarks();
    ReportTimeFrame(ReportTimeCombo->currentIndex(), Today, EncodeDateTime(DateFromEdit->date()),
                    EncodeDateTime(DateToEdit->date()), P.DateFrom, P.DateTo);
    return P;
}

QString TReportPanel::FileName() const {
    return FileEdit->text();
}

bool TReportPanel::OpenFile() const {
    return OpenReportCheck->isChecked();
}

void TReportPanel::ApplySettings(const TSettings& S) {
    ReportModeCombo->setCurrentIndex(S.ExportMode);
    ReportTimeCombo->setCurrentIndex(S.ExportTimeMode);
    TaxFreeEdit->setText(QString::number(S.TaxFreeMonths));
    DateFromEdit->setDate(QDateTimeFromDateTime(S.FromDate).date());
    DateToEdit->setDate(QDateTimeFromDateTime(S.ToDate).date());
    OrderCombo->setCurrentIndex(S.Order);
    LotsCombo->setCurrentIndex(S.Lots);
    NoTaxFreeCheck->setChecked(S.NoTaxFree);
    ExemptEdit->setText(S.ExemptBelow);
    TransfersCheck->setChecked(S.Transfers);
    FileEdit->setText(S.DefaultFileName);
    OpenReportCheck->setChecked(S.OpenFile);
    FileEditChange();
    ReportModeComboChange();
    ReportTimeComboChange();
}

void TReportPanel::StoreSettings(TSettings& S) const {
    S.ExportMode = ReportModeCombo->currentIndex();
    S.ExportTimeMode = ReportTimeCombo->currentIndex();
    S.TaxFreeMonths = TaxFreeMonthsFromText(TaxFreeEdit->text());
    S.FromDate = EncodeDateTime(DateFromEdit->date());
    S.ToDate = EncodeDateTime(DateToEdit->date());
    S.Order = OrderCombo->currentIndex();
    S.Lots = LotsCombo->currentIndex();
    S.NoTaxFree = NoTaxFreeCheck->isChecked();
    S.ExemptBelow = ExemptEdit->text().trimmed();
    S.Transfers = TransfersCheck->isChecked();
    S.DefaultFileName = FileEdit->text();
    S.OpenFile = OpenReportCheck->isChecked();
}
