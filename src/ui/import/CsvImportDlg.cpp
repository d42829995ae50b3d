#include "ui/import/CsvImportDlg.h"

#include "import/HeaderNames.h"
#include "util/LocaleFormats.h"

#include "ui/desktop/ErrorDisplay.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// A tab is invisible in a text field: it is shown, and can be typed, as "Tab".
QString DelimiterText(const QString& Delimiter) {
    return Delimiter == QStringLiteral("\t") ? QStringLiteral("Tab") : Delimiter;
}

QString DelimiterFromText(const QString& Text) {
    return Text.compare(QStringLiteral("Tab"), Qt::CaseInsensitive) == 0 || Text == QStringLiteral("\\t")
               ? QStringLiteral("\t")
               : Text;
}
} // namespace

TCSVImportDlg::TCSVImportDlg(TCSVReader& Reader, QWidget* Parent) : QDialog(Parent), fReader(Reader) {
    setWindowTitle(QStringLiteral("Assign fields to import"));
    resize(640, 482);
    auto* Main = new QVBoxLayout(this);

    HorzScrollBox = new QScrollArea(this);
    HorzScrollBox->setWidgetResizable(false);
    HorzScrollBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* Content = new QWidget();
    auto* ContentLayout = new QVBoxLayout(Content);
    ContentLayout->setContentsMargins(0, 0, 0, 0);
    ContentLayout->setSpacing(2);
    fFlow = new QWidget(Content);
    fFlow->setFixedHeight(32);
    fFlowLayout = new QHBoxLayout(fFlow);
    fFlowLayout->setContentsMargins(0, 0, 0, 0);
    fFlowLayout->setSpacing(2);
    fFlowLayout->addStretch();
    ContentLayout->addWidget(fFlow);
    DataGrid = new QTableWidget(Content);
    DataGrid->horizontalHeader()->hide();
    DataGrid->verticalHeader()->hide();
    DataGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DataGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ContentLayout->addWidget(DataGrid, 1);
    HorzScrollBox->setWidget(Content);
    Main->addWidget(HorzScrollBox, 1);

    NoDataLbl = new QLabel(QStringLiteral("No data or wrong format"), HorzScrollBox);
    QFont Big = NoDataLbl->font();
    Big.setPointSize(22);
    NoDataLbl->setFont(Big);
    NoDataLbl->setAlignment(Qt::AlignCenter);
    NoDataLbl->hide();

    ProblemLbl = new QLabel(this);
    ProblemLbl->setWordWrap(true);
    ProblemLbl->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold"));
    ProblemLbl->hide();
    Main->addWidget(ProblemLbl);

    auto* Bottom = new QHBoxLayout();
    Bottom->addWidget(new QLabel(QStringLiteral("Delimiter:"), this));
    // Shows the delimiter the reader parses with, which a previous import may have changed.
    DelimEdit = new QLineEdit(DelimiterText(fReader.CSVDelimiter), this);
    DelimEdit->setMaximumWidth(60);
    Bottom->addWidget(DelimEdit);
    IgnoreHeadCheck = new QCheckBox(QStringLiteral("Ignore header"), this);
    IgnoreHeadCheck->setChecked(true);
    Bottom->addWidget(IgnoreHeadCheck);
    Bottom->addWidget(new QLabel(QStringLiteral("Exchange:"), this));
    ExchangeEdit = new QLineEdit(this);
    Bottom->addWidget(ExchangeEdit, 1);
    LayoutLbl = new QLabel(this);
    LayoutLbl->hide();
    Bottom->addWidget(LayoutLbl);
    ForgetBtn = new QPushButton(QStringLiteral("Forget"), this);
    ForgetBtn->setToolTip(QStringLiteral("Forget the assignment remembered for files like this one"));
    ForgetBtn->hide();
    Bottom->addWidget(ForgetBtn);
    connect(ForgetBtn, &QPushButton::clicked, this, GuardedSlot(this, [this] {
                if (!fLayouts)
                    return;
                const QString Delimiter = fReader.CSVDelimiter;
                fLayouts->Forget(fKind, Delimiter, FirstRowCells(FirstLineOf(fReader.CSVText()), Delimiter));
                fLayoutsChanged = true;
                LayoutLbl->hide();
                ForgetBtn->hide();
            }));
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    OKBtn = Buttons->button(QDialogButtonBox::Ok);
    OKBtn->setText(QStringLiteral("&OK"));
    OKBtn->setDefault(true);
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("&Cancel"));
    Bottom->addWidget(Buttons);
    Main->addLayout(Bottom);

    connect(DelimEdit, &QLineEdit::textEdited, this,
            GuardedSlot<const QString&>(this, [this](const QString&) { DelimEditTyping(); }));
    connect(IgnoreHeadCheck, &QCheckBox::toggled, this,
            GuardedSlot<bool>(this, [this](bool) { FillGrid(false); }));
    connect(Buttons, &QDialogButtonBox::accepted, this, GuardedSlot(this, [this] { OKBtnClick(); }));
    connect(Buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void TCSVImportDlg::SetFields(const QStringList& Fields, const QStringList& Required) {
    fFields = Fields;
    fRequired = Required;
}

void TCSVImportDlg::UseLayouts(TCsvLayouts* Layouts, TGridKind Kind) {
    fLayouts = Layouts;
    fKind = Kind;
}

void TCSVImportDlg::SetFileName(const QString& FileName) {
    fReader.ClearCSV();
    LayoutLbl->hide();
    ForgetBtn->hide();
    if (fReader.LoadCSV(FileName)) {
        // A comma or tab file read with ";" is one column: take the delimiter the file's lines agree on.
        const QString Detected = DetectDelimiter(fReader.CSVText());
        if (!Detected.isEmpty() && Detected != fReader.CSVDelimiter) {
            const QString Before = fReader.CSVDelimiter;
            try {
                fReader.ParseCSVWith(Detected, fReader.CSVLineBreak, fReader.CSVQuoteChar);
            } catch (const std::exception&) {
                fReader.ParseCSVWith(Before, fReader.CSVLineBreak, fReader.CSVQuoteChar);
            }
        }
        DelimEdit->setText(DelimiterText(fReader.CSVDelimiter));
        FillGrid(true);
        AssignByHeaderNames();
        ApplyRememberedLayout();
        return;
    }
    ClearColumns();
    NoDataLbl->show();
    PlaceNoDataLabel();
    DataGrid->setRowCount(0);
}

void TCSVImportDlg::ApplyRememberedLayout() {
    const TCsvLayout* Layout = fLayouts ? fLayouts->Match(fKind, FirstLineOf(fReader.CSVText())) : nullptr;
    if (!Layout)
        return;
    const TCsvLayout L = *Layout; // the list may change while the controls follow it
    if (L.Delimiter != fReader.CSVDelimiter) {
        DelimEdit->setText(DelimiterText(L.Delimiter));
        DelimEditTyping();
    }
    IgnoreHeadCheck->setChecked(L.Assignment.IgnoreHeader);
    ExchangeEdit->setText(L.Assignment.ExchangeText);
    for (QComboBox* Combo : Selectors)
        Combo->setCurrentIndex(0);
    for (auto It = L.Assignment.AssignedFields.constBegin(); It != L.Assignment.AssignedFields.constEnd();
         ++It) {
        const qsizetype Field = fFields.indexOf(It.key());
        if (Field >= 0 && It.value() >= 0 && It.value() < static_cast<int>(Selectors.size()))
            Selectors[static_cast<size_t>(It.value())]->setCurrentIndex(static_cast<int>(Field) + 1);
    }
    LayoutLbl->setText(
        QStringLiteral("Layout remembered from %1").arg(L.Remembered.toString(ShortDateFormat())));
    LayoutLbl->show();
    ForgetBtn->show();
}

void TCSVImportDlg::AssignByHeaderNames() {
    QStringList Header;
    for (int C = 0; C < fReader.CSVColCount(); ++C)
        Header << fReader.GetCSVCell(0, C);
    const QHash<QString, int> Named = AssignByHeader(Header, fFields);
    if (Named.isEmpty())
        return;
    for (QComboBox* Combo : Selectors)
        Combo->setCurrentIndex(0);
    for (auto It = Named.constBegin(); It != Named.constEnd(); ++It)
        if (It.value() < static_cast<int>(Selectors.size()))
            Selectors[static_cast<size_t>(It.value())]->setCurrentIndex(
                static_cast<int>(fFields.indexOf(It.key())) + 1);
    IgnoreHeadCheck->setChecked(true);
}

void TCSVImportDlg::PlaceNoDataLabel() {
    // Over the whole preview, also before the dialog is first shown (when the label is not yet
    // visible but no longer hidden).
    if (NoDataLbl->isHidden())
        return;
    NoDataLbl->setGeometry(HorzScrollBox->rect());
    NoDataLbl->raise();
}

void TCSVImportDlg::ClearColumns() {
    for (auto It = Selectors.rbegin(); It != Selectors.rend(); ++It)
        delete *It;
    Selectors.clear();
    DataGrid->setColumnCount(0);
}

void TCSVImportDlg::DelimEditTyping() {
    if (DelimEdit->text().isEmpty())
        return;
    // Until a parse succeeds, the preview may not show what the reader holds: no import meanwhile.
    OKBtn->setEnabled(false);
    fReader.ParseCSVWith(DelimiterFromText(DelimEdit->text()), fReader.CSVLineBreak, fReader.CSVQuoteChar);
    OKBtn->setEnabled(true);
    FillGrid(true);
}

void TCSVImportDlg::FillGrid(bool Rebuild) {
    if (Rebuild)
        ClearColumns();
    const int Rows = fReader.CSVRowCount();
    const int Cols = fReader.CSVColCount();
    const bool NoData = Rows == 0 || (Rows < 2 && Cols < 2);
    NoDataLbl->setVisible(NoData);
    if (NoData) {
        DataGrid->setRowCount(0);
        PlaceNoDataLabel();
    }
    const int N = std::min(Rows, 20);
    const int Skip = IgnoreHeadCheck->isChecked() ? 1 : 0;
    if (Rebuild)
        DataGrid->setColumnCount(Cols);
    DataGrid->setRowCount(NoData ? 0 : std::max(N - Skip, 0));
    for (int R = 0; R < DataGrid->rowCount(); ++R)
        for (int C = 0; C < DataGrid->columnCount(); ++C)
            DataGrid->setItem(R, C, new QTableWidgetItem(fReader.GetCSVCell(R + Skip, C)));
    if (!Rebuild)
        return;
    for (int C = 0; C < Cols; ++C) {
        auto* Combo = new QComboBox(fFlow);
        Combo->setFixedWidth(140);
        Combo->addItem(QStringLiteral("Do not import"));
        Combo->addItems(fFields);
        Combo->setCurrentIndex(C < fFields.size() ? C + 1 : 0);
        fFlowLayout->insertWidget(C, Combo);
        connect(Combo, &QComboBox::currentIndexChanged, this,
                GuardedSlot<int>(this, [this, C](int) { ColumnComboChange(C); }));
        Selectors.push_back(Combo);
    }
    LayoutColumns();
}

void TCSVImportDlg::ColumnComboChange(int Column) {
    const int Item = Selectors[static_cast<size_t>(Column)]->currentIndex();
    if (Item <= 0)
        return;
    for (size_t C = 0; C < Selectors.size(); ++C) {
        if (static_cast<int>(C) == Column || Selectors[C]->currentIndex() != Item)
            continue;
        Selectors[C]->setCurrentIndex(0);
        break;
    }
}

void TCSVImportDlg::OKBtnClick() {
    AssignedFields.clear();
    for (int K = 0; K < fFields.size(); ++K)
        for (size_t C = 0; C < Selectors.size(); ++C)
            if (Selectors[C]->currentIndex() == K + 1) {
                AssignedFields.insert(fFields[K], static_cast<int>(C));
                break;
            }
    QStringList Missing;
    for (const QString& Field : fRequired)
        if (!AssignedFields.contains(Field))
            Missing << QStringLiteral("\u201c%1\u201d").arg(Field);
    if (!Missing.isEmpty()) {
        const QString List = Missing.size() == 1
                                 ? Missing.front()
                                 : Missing.mid(0, Missing.size() - 1).join(QStringLiteral(", ")) +
                                       QStringLiteral(" and ") + Missing.back();
        ProblemLbl->setText(QStringLiteral("Choose a column for %1 before importing.").arg(List));
        ProblemLbl->show();
        return;
    }
    ProblemLbl->hide();
    accept();
}

void TCSVImportDlg::RememberLayout() {
    if (!fLayouts || fReader.CSVRowCount() == 0)
        return;
    const QString Delimiter = fReader.CSVDelimiter;
    fLayouts->Remember({fKind, Delimiter, FirstRowCells(FirstLineOf(fReader.CSVText()), Delimiter),
                        Assignment(), QDate::currentDate()});
    fLayoutsChanged = true;
}

TImportAssignment TCSVImportDlg::Assignment() const {
    return {AssignedFields, IgnoreHeadCheck->isChecked(), ExchangeEdit->text()};
}

void TCSVImportDlg::LayoutColumns() {
    const int C = DataGrid->columnCount();
    if (C == 0)
        return;
    const int W = std::max((HorzScrollBox->width() - 40) / C, 100);
    for (int I = 0; I < C; ++I)
        DataGrid->setColumnWidth(I, W);
    for (QComboBox* Combo : Selectors)
        Combo->setFixedWidth(W);
    const int FlowWidth = (W + 2) * C;
    fFlow->setFixedWidth(FlowWidth);
    DataGrid->setFixedWidth(FlowWidth + 20);
    HorzScrollBox->widget()->resize(FlowWidth + 20, HorzScrollBox->viewport()->height());
}

void TCSVImportDlg::resizeEvent(QResizeEvent* Event) {
    QDialog::resizeEvent(Event);
    LayoutColumns();
    PlaceNoDataLabel();
}

void TCSVImportDlg::showEvent(QShowEvent* Event) {
    QDialog::showEvent(Event);
    LayoutColumns();
    PlaceNoDataLabel();
}
