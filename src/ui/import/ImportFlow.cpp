#include "ui/import/ImportFlow.h"

#include "core/Ledger.h"
#include "core/LedgerQueries.h"
#include "import/CsvImport.h"
#include "import/CsvLayouts.h"
#include "import/ImportSummary.h"
#include "import/exports/ExportImport.h"
#include "ui/desktop/ErrorDisplay.h"
#include "ui/import/CsvImportDlg.h"
#include "ui/import/ExportConfirmDlg.h"
#include "ui/widgets/MessageArea.h"
#include "ui/widgets/WorkProgress.h"
#include "util/CsvReader.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <algorithm>
#include <stdexcept>

TImportFlow::TImportFlow(TLedger& Ledger, QString ConfigPath, TWindow Window)
    : fLedger(Ledger), fConfigPath(std::move(ConfigPath)), fWindow(std::move(Window)) {}

void TImportFlow::Run(TGridKind Kind, const QString& FileName) {
    {
        // An exchange's own export is read as it is: nothing to assign.
        const TRecognisedExport Export = RecogniseExportFile(FileName);
        if (Export.Format) {
            ImportExport(FileName, Export);
            return;
        }
    }
    TCSVImportDlg Dialog(CSVReader(), fWindow.Parent);
    Dialog.SetFields(ImportFields(Kind), RequiredImportFields(Kind));
    TCsvLayouts Layouts = ReadCsvLayouts(fConfigPath);
    Dialog.UseLayouts(&Layouts, Kind);
    Dialog.SetFileName(FileName);
    const bool Accepted = ExecImportDialog ? ExecImportDialog(Dialog) : Dialog.exec() == QDialog::Accepted;
    const auto StoreLayouts = [&] {
        if (Dialog.LayoutsChanged() && !fWindow.Closing())
            Guarded(fWindow.Parent, [&] { WriteCsvLayouts(fConfigPath, Layouts); }); // the import goes on
    };
    if (!Accepted || fWindow.Closing()) {
        StoreLayouts(); // a layout forgotten in the dialog stays forgotten
        return;
    }
    const TImportAssignment Assignment = Dialog.Assignment();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    struct TRestoreCursor {
        ~TRestoreCursor() { QGuiApplication::restoreOverrideCursor(); }
    } Restore;
    TImportSummary Summary;
    {
        TLedger::TBusyScope Busy(fLedger);
        TWorkProgress Work(fWindow.Status);
        TImportProgress Progress;
        Progress.Report = [&Work](int Done, int Total) {
            Work.Show(QStringLiteral("Importing rows, %1 of %2").arg(Done).arg(Total));
        };
        Progress.Cancelled = [&Work] { return Work.Cancelled(); };
        Summary = ImportCSVRows(fLedger, CSVReader(), Kind, Assignment, fWindow.Pump, Progress);
    }
    if (Summary.Added > 0)
        Dialog.RememberLayout();
    StoreLayouts();
    Done(FileName, Kind, Summary);
}

namespace {

// The file's dates read both ways: the user says which; Undecided when the import is cancelled.
TDateOrder AskDateOrder(QWidget* Parent, const QString& FileName, const QString& Example) {
    QMessageBox Box(QMessageBox::Question, QFileInfo(FileName).fileName(), DateOrderQuestion(Example),
                    QMessageBox::Cancel, Parent);
    Box.setObjectName(QStringLiteral("DateOrderQuestion"));
    const QString Date = Example.section(u' ', 0, 0);
    QPushButton* DayFirst =
        Box.addButton(QStringLiteral("&Day first (%1)").arg(DateReading(Date, TDateOrder::DayFirst)),
                      QMessageBox::AcceptRole);
    DayFirst->setObjectName(QStringLiteral("DayFirst"));
    QPushButton* YearFirst =
        Box.addButton(QStringLiteral("&Year first (%1)").arg(DateReading(Date, TDateOrder::YearFirst)),
                      QMessageBox::AcceptRole);
    YearFirst->setObjectName(QStringLiteral("YearFirst"));
    Box.exec();
    return Box.clickedButton() == DayFirst    ? TDateOrder::DayFirst
           : Box.clickedButton() == YearFirst ? TDateOrder::YearFirst
                                              : TDateOrder::Undecided;
}

} // namespace

void TImportFlow::ImportExport(const QString& FileName, const TRecognisedExport& Recognised) {
    TRecognisedExport Export = Recognised;
    QString Problem;
    TConvertedExport Converted;
    for (;;) {
        {
            TWorkProgress Work(fWindow.Status);
            TImportProgress Progress;
            Progress.Report = [this, &Work](int Done, int Total) {
                Work.Show(QStringLiteral("Reading rows, %1 of %2").arg(Done).arg(Total));
                fWindow.Pump();
            };
            Progress.Cancelled = [this, &Work] { return Work.Cancelled() || fWindow.Closing(); };
            Converted = ConvertExportFile(FileName, Export, Problem, Progress);
        }
        if (!Converted.DateOrderNeeded || fWindow.Closing())
            break;
        // Never guessed: the dates mean different days one way or the other.
        Export.DateOrder = AskDateOrder(fWindow.Parent, FileName, Converted.DateExample);
        if (Export.DateOrder == TDateOrder::Undecided)
            return;
    }
    if (!Problem.isEmpty())
        throw std::runtime_error(QStringLiteral("%1: %2").arg(FileName, Problem).toStdString());
    if (Converted.Cancelled || fWindow.Closing())
        return;
    const std::vector<bool> Held = HeldAmong(fLedger, Converted.Entries);
    TExportConfirmDlg Confirm(*Export.Format, Converted,
                              static_cast<int>(std::count(Held.begin(), Held.end(), true)), fWindow.Parent);
    if (Confirm.exec() != QDialog::Accepted || fWindow.Closing())
        return;
    TImportSummary Summary;
    {
        TLedger::TBusyScope Busy(fLedger);
        Summary = AddExportEntries(fLedger, std::move(Converted));
    }
    Done(FileName, TGridKind::All, Summary);
}

void TImportFlow::Done(const QString& FileName, TGridKind Kind, const TImportSummary& Summary) {
    if (Summary.Added > 0 && !Summary.Income.empty() && fWindow.Income)
        fWindow.Income(Summary.Income);
    if (Summary.Added > 0)
        fWindow.Added(Kind);
    if (fWindow.Closing())
        return; // the status says the window is finishing
    // Said where it stays until read: skipped rows are data the user has to see to.
    fWindow.Messages->Show(QFileInfo(FileName).fileName(), Summary.Text());
    fWindow.Status->showMessage(Summary.Text(), 10000);
}
