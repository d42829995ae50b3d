#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <functional>

class TLedger;

// Names history that is missing (a coin below 0 on an exchange) whenever the holdings change: once the
// changes settle, the exchanges' holdings are added up in one pass and the gaps, when they differ from
// those said last, are told.
class TMissingHistoryWatch : public QObject {
    Q_OBJECT
  public:
    TMissingHistoryWatch(const TLedger& Ledger, std::function<void(const QStringList& Gaps)> Tell,
                         QObject* Parent);
    void HoldingsChanged() { fSettle.start(); }
    const QStringList& Gaps() const { return fGaps; }

  private:
    void Check();
    const TLedger& fLedger;
    std::function<void(const QStringList&)> fTell;
    QTimer fSettle;
    QStringList fGaps;
};
