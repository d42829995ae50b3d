#pragma once

#include "util/Extended.h"
#include "util/TextHash.h"

#include <QMutex>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;

// In the data folder.
inline const QString PriceStoreFileName = QStringLiteral("prices.db");

// Every historical FIAT price the program obtained, kept across runs in one SQLite file: prices of
// exact moments (Unix seconds) and daily closes (UTC day numbers), both keyed by FIAT currency and
// symbol. Prices are kept in their full extended precision, so a stored price gives the same report as
// the answer it came from.
//
// The file is opened on first use. A file that is not a store of this program (garbage, truncated,
// another schema) is renamed aside with a ".damaged-<time>" suffix and a new store is made in its place.
// When even that fails, or the file breaks while in use, the store stops being used for the rest of the
// run and every look-up simply misses: the caller asks the network, as without a store.
//
// Only closed days are stored: the close of the current UTC day still moves. Any thread; one mutex.
class THistoPriceStore {
  public:
    explicit THistoPriceStore(QString FileName);
    ~THistoPriceStore();
    THistoPriceStore(const THistoPriceStore&) = delete;
    THistoPriceStore& operator=(const THistoPriceStore&) = delete;

    static std::int64_t UtcDay(std::int64_t UnixSeconds);
    // Days from this one on are not closed yet. Replaceable for tests.
    std::function<std::int64_t()> Today;

    // Opens (or makes) the file now; false when the store cannot be used.
    bool Open();
    // The daily close of the moment's UTC day, else the price stored for the moment itself; 0 when none.
    TExtended Lookup(const QString& Fiat, const QString& Sym, std::int64_t UnixSeconds);
    bool HasDailyClose(const QString& Fiat, const QString& Sym, std::int64_t Day);
    // Every daily close stored under this key, by day; empty when none (or the store is unusable).
    std::vector<std::pair<std::int64_t, TExtended>> DailyCloses(const QString& Fiat, const QString& Sym);
    void StoreMomentPrice(const QString& Fiat, const QString& Sym, std::int64_t UnixSeconds, TExtended Price);
    // (UTC day, close) pairs, in one transaction; zero closes and open days are left out.
    void StoreDailyCloses(const QString& Fiat, const QString& Sym,
                          const std::vector<std::pair<std::int64_t, TExtended>>& Closes);

    QString FileName() const { return fFileName; }
    // Where a damaged file was moved this run; empty when none was.
    QString SetAsideName() const;
    // The last failure, for the log; empty when none.
    QString LastError() const;

  private:
    struct TStatement;
    using TDays = std::unordered_map<std::int64_t, TExtended>;

    bool OpenLocked();
    bool TryOpen(QString& Error);
    bool SetAside();
    void Close();
    void Fail(const QString& What);
    bool Exec(const char* Sql);
    // Null when the store broke while reading them.
    TDays* DaysOf(const QString& Fiat, const QString& Sym);
    bool IsClosedDay(std::int64_t Day) const { return Day < Today(); }

    QString fFileName;
    mutable QMutex fMutex;
    enum class TState { Closed, Open, Unusable } fState = TState::Closed;
    sqlite3* fDb = nullptr;
    std::unique_ptr<TStatement> fSelectMoment, fInsertMoment, fSelectDays, fInsertDay;
    // The daily closes of each FIAT and symbol, read from the file once: a report asks for them per entry.
    std::unordered_map<QString, std::unordered_map<QString, TDays, TTextHash>, TTextHash>
        fDays; // by FIAT, symbol
    QString fSetAsideName;
    QString fLastError;
};
