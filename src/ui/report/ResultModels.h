#pragma once

#include "reports/ReportResult.h"

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <memory>

// The yearly summary of a result, one row per year; Qt::UserRole gives the figures as numbers.
class TYearsModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    using QAbstractTableModel::QAbstractTableModel;
    void SetYears(std::vector<TYearFigures> Years);
    const std::vector<TYearFigures>& Years() const { return fYears; }
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

  private:
    std::vector<TYearFigures> fYears;
};

// The slices of a result: asset, quantity, acquired, sold, cost, proceeds, gain, taxable, exchange; a part
// without a known purchase is marked. Qt::UserRole gives what a column sorts by.
class TSalesModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    enum TColumn { cAsset, cQty, cAcquired, cSold, cCost, cProceeds, cGain, cTaxable, cExchange, cCount };
    using QAbstractTableModel::QAbstractTableModel;
    void SetResult(std::shared_ptr<const TReportResult> Result);
    const TResultRow& Row(int Row) const { return fResult->Rows()[static_cast<size_t>(Row)]; }
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

  private:
    std::shared_ptr<const TReportResult> fResult;
};

// The sales of one year, of one coin or all.
class TSalesFilter : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    explicit TSalesFilter(TSalesModel* Source, QObject* Parent = nullptr);
    void SetYear(int Year);
    void SetCoin(const QString& Coin); // empty: all
    // Both at once, without filtering: for a source about to be reset, which filters once.
    void Prepare(int Year, const QString& Coin);
    int Year() const { return fYear; }

  protected:
    bool filterAcceptsRow(int SourceRow, const QModelIndex& SourceParent) const override;
    // Compares the rows' own figures: a sort of 100 000 rows makes no texts or variants.
    bool lessThan(const QModelIndex& Left, const QModelIndex& Right) const override;

  private:
    TSalesModel* fSource;
    int fYear = 0;
    QString fCoin;
};
