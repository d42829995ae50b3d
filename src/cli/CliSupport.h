#pragma once

#include "core/LedgerListener.h"
#include "core/TradeData.h"
#include "util/DateConversion.h"
#include "util/Extended.h"

#include <QCoreApplication>
#include <QDate>
#include <QString>
#include <QStringList>
#include <map>
#include <stdexcept>

// What every command of the command line shares: its error, its options, and how it writes numbers,
// dates and cells.
struct TCliError : std::runtime_error {
    using std::runtime_error::runtime_error;
    explicit TCliError(const QString& Text) : std::runtime_error(Text.toStdString()) {}
};

class TCliListener : public TLedgerListener {
  public:
    void LedgerWorkStep() override { QCoreApplication::processEvents(); }
};

// Options of one command: --name value pairs (repeatable), --flags and plain words.
struct TArgs {
    QStringList Words;
    std::multimap<QString, QString> Values;
    QStringList Flags;
    bool Has(const QString& Name) const { return Values.count(Name) > 0 || Flags.contains(Name); }
    QString Value(const QString& Name, const QString& Default = QString()) const {
        const auto It = Values.find(Name);
        return It == Values.end() ? Default : It->second;
    }
};

TArgs ParseArgs(const QStringList& Args, const QStringList& ValueOptions, const QStringList& FlagOptions);
// Exactly Decimals decimals with ".": sums of money to the cent, of BTC to the satoshi.
QString CliFixed(TExtended Value, int Decimals);
// Up to 18 significant digits with "." and no trailing zeros.
QString CliNumber(TExtended Value);
QString CsvText(const QString& S);
QString CliDate(TDateTime Value);
QString EntryKind(const TTradeData& E);
QString ReadSecret(const QString& Source);
int ExchangeIndex(const QString& Name);
QDate ParseDay(const QString& Text);
