#pragma once

#include "import/CsvImport.h"
#include "import/CsvLayouts.h"

#include <QDialog>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QTableWidget;
class QHBoxLayout;

// "Assign fields to import": a preview of the file's first rows with one selector per column.
class TCSVImportDlg : public QDialog {
    Q_OBJECT
  public:
    explicit TCSVImportDlg(TCSVReader& Reader, QWidget* Parent = nullptr);

    // The fields offered, and those OK insists on.
    void SetFields(const QStringList& Fields, const QStringList& Required = {});
    // Layouts remembered for this kind of import: a file whose first row matches one opens with its
    // assignment; "Forget" drops it. Call before SetFileName.
    void UseLayouts(TCsvLayouts* Layouts, TGridKind Kind);
    // Remembers the accepted assignment for files like this one: only once an import with it added
    // entries, so that a wrong assignment is not offered again.
    void RememberLayout();
    bool LayoutsChanged() const { return fLayoutsChanged; }
    // Throws when the file exists but cannot be read.
    void SetFileName(const QString& FileName);
    TImportAssignment Assignment() const;

    void DelimEditTyping();
    void FillGrid(bool Rebuild);
    void ColumnComboChange(int Column);
    void OKBtnClick();
    void LayoutColumns();

    QCheckBox* IgnoreHeadCheck = nullptr;
    QLineEdit* DelimEdit = nullptr;
    QLineEdit* ExchangeEdit = nullptr;
    QLabel* NoDataLbl = nullptr;
    QTableWidget* DataGrid = nullptr;
    QPushButton* OKBtn = nullptr;
    QLabel* LayoutLbl = nullptr;  // "Layout remembered from <date>"
    QLabel* ProblemLbl = nullptr; // why OK did not import
    QPushButton* ForgetBtn = nullptr;
    QScrollArea* HorzScrollBox = nullptr;
    std::vector<QComboBox*> Selectors;
    QHash<QString, int> AssignedFields;

  protected:
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

  private:
    void ApplyRememberedLayout();
    void AssignByHeaderNames();
    void PlaceNoDataLabel();
    void ClearColumns();

    TCSVReader& fReader;
    QStringList fFields;
    QStringList fRequired;
    QWidget* fFlow = nullptr;
    QHBoxLayout* fFlowLayout = nullptr;
    TCsvLayouts* fLayouts = nullptr;
    TGridKind fKind = TGridKind::Trades;
    bool fLayoutsChanged = false;
};
