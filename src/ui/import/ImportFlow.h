#pragma once

#include "core/IncomeKind.h"
#include "core/LedgerListener.h"

#include <QString>
#include <functional>

class QStatusBar;
class QWidget;
class TCSVImportDlg;
class TLedger;
class TMessageArea;
struct TImportSummary;
struct TRecognisedExport;

// An import as the user runs it from a ledger page. An exchange's own export is read as it is and
// confirmed before anything is added; any other CSV file is assigned in the dialog, whose layout is
// remembered once rows were added. Rows are added behind the ledger's busy gate, with progress and a
// Cancel in the status line; the summary stays in the message area until read.
class TImportFlow {
  public:
    // What the flow needs of the window.
    struct TWindow {
        QWidget* Parent = nullptr;
        QStatusBar* Status = nullptr;
        TMessageArea* Messages = nullptr;
        std::function<void()> Pump;    // lets the window breathe
        std::function<bool()> Closing; // the window is closing: stop at the next step, say nothing
        // Entries of this kind were added: grids, coin list and ledger file follow.
        std::function<void(TGridKind Kind)> Added;
        // Entries the file calls income (staking rewards, interest, airdrops): the Kind column follows.
        std::function<void(const TIncomeList& Marks)> Income;
    };
    TImportFlow(TLedger& Ledger, QString ConfigPath, TWindow Window);

    // Test seam: runs the assignment dialog; false when the user cancels.
    std::function<bool(TCSVImportDlg&)> ExecImportDialog;

    // Imports FileName into entries of Kind (an export decides its own kinds).
    void Run(TGridKind Kind, const QString& FileName);

  private:
    void ImportExport(const QString& FileName, const TRecognisedExport& Recognised);
    void Done(const QString& FileName, TGridKind Kind, const TImportSummary& Summary);

    TLedger& fLedger;
    QString fConfigPath;
    TWindow fWindow;
};
