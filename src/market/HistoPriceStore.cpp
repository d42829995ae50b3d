/*
 * Keeps historical prices in a SQLite file with two tables, one of prices at exact Unix seconds
 * and one of closes by UTC day, each keyed by FIAT and symbol. Each look-up and store takes the
 * mutex and goes through OpenLocked. OpenLocked opens the file on first use, moves a damaged file
 * aside once and retries; when that fails it leaves the store Unusable, so every look-up misses.
 * The four prepared statements made in TryOpen are reused through TStatement::Start. The daily
 * closes of a key are read into fDays once and then served from memory, and StoreDailyCloses
 * writes the file and fDays together.
 */
#include "market/HistoPriceStore.h"

#include <algorithm>

#include <QDateTime>
#include <QFile>
#include <sqlite3.h>

namespace {

// "TVNP": tells the program's stores from any other SQLite file.
constexpr int kApplicationId = 0x54564E50;
// Written to user_version when a store is made; a file with any other value is refused by TryOpen
// and set aside.
constexpr int kSchemaVersion = 1;

// The primary keys give each (fiat, sym, ts) and (fiat, sym, day) at most one row, so the INSERT
// OR REPLACE statements overwrite rather than add. Prices are blobs so they keep more precision
// than a SQLite REAL would.
const char* const kSchema =
    "CREATE TABLE moment_price(fiat TEXT NOT NULL, sym TEXT NOT NULL, ts INTEGER NOT NULL,"
    " price BLOB NOT NULL, PRIMARY KEY(fiat, sym, ts)) WITHOUT ROWID;"
    "CREATE TABLE daily_close(fiat TEXT NOT NULL, sym TEXT NOT NULL, day INTEGER NOT NULL,"
    " close BLOB NOT NULL, PRIMARY KEY(fiat, sym, day)) WITHOUT ROWID;";

} // namespace

// One prepared statement, finalised with its owner.
struct THistoPriceStore::TStatement {
    // Null until prepared; sqlite3_finalize on null does nothing, so a TStatement whose prepare
    // failed is still destroyed without error.
    sqlite3_stmt* Handle = nullptr;
    ~TStatement() { sqlite3_finalize(Handle); }

    // Resets the statement and binds the FIAT currency and symbol as its first two parameters.
    sqlite3_stmt* Start(const QString& Fiat, const QString& Sym) {
        // Reset first, so a statement left after a row or an error can run again; the caller then
        // binds ?3 and ?4 itself.
        sqlite3_reset(Handle);
        const QByteArray F = Fiat.toUtf8(), S = Sym.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text, since F and S are destroyed when Start
        // returns.
        sqlite3_bind_text(Handle, 1, F.constData(), static_cast<int>(F.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(Handle, 2, S.constData(), static_cast<int>(S.size()), SQLITE_TRANSIENT);
        return Handle;
    }
};

namespace {

// A stored price: exactly ten bytes, else nothing (0).
TExtended ColumnPrice(sqlite3_stmt* S, int Column) {
    // Any other length, including an empty or NULL value, counts as no price.
    if (sqlite3_column_bytes(S, Column) != 10)
        return 0;
    const auto* Bytes = static_cast<const std::uint8_t*>(sqlite3_column_blob(S, Column));
    const TExtended V = Bytes ? DecodeExtended(Bytes) : 0;
    // Zero and negative decodes also read as a miss, so a bad row never serves as a price.
    return V > 0 ? V : 0;
}

void BindPrice(sqlite3_stmt* S, int Index, TExtended Price) {
    // The byte form that ColumnPrice decodes; SQLITE_TRANSIENT copies it because Bytes dies with
    // this call.
    const TExtendedBytes Bytes = EncodeExtended(Price);
    sqlite3_bind_blob(S, Index, Bytes.data(), static_cast<int>(Bytes.size()), SQLITE_TRANSIENT);
}

} // namespace

THistoPriceStore::THistoPriceStore(QString FileName) : fFileName(std::move(FileName)) {
    // Defaults to the current UTC day. IsClosedDay compares against it, so writes for this day or
    // later are dropped.
    Today = [] { return UtcDay(QDateTime::currentSecsSinceEpoch()); };
}

THistoPriceStore::~THistoPriceStore() {
    Close();
}

// Example: 86399 gives day 0, and -1 gives -((1 + 86399) / 86400) = -1, where plain division would
// round toward 0. -86401 gives -2.
std::int64_t THistoPriceStore::UtcDay(std::int64_t UnixSeconds) {
    // Rounded down, also before 1970.
    return UnixSeconds >= 0 ? UnixSeconds / 86400 : -((-UnixSeconds + 86399) / 86400);
}

void THistoPriceStore::Close() {
    // Statements are finalised before sqlite3_close, which fails while any are left. fDays is
    // dropped too, as its rows came from the closed file.
    fSelectMoment.reset();
    fInsertMoment.reset();
    fSelectDays.reset();
    fInsertDay.reset();
    if (fDb)
        sqlite3_close(fDb);
    fDb = nullptr;
    fDays.clear();
}

bool THistoPriceStore::Exec(const char* Sql) {
    // Runs one or more SQL statements with no result callback; only success is reported, and the
    // message stays in sqlite3_errmsg for Fail.
    return sqlite3_exec(fDb, Sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

void THistoPriceStore::Fail(const QString& What) {
    // The SQLite message is read before Close, as it belongs to the connection being closed.
    // Afterwards OpenLocked does not try again in this run.
    fLastError = What + QStringLiteral(": ") + QString::fromUtf8(fDb ? sqlite3_errmsg(fDb) : "no database");
    Close();
    fState = TState::Unusable;
}

QString THistoPriceStore::SetAsideName() const {
    // Locked because OpenLocked on another thread may be setting this while moving a file aside.
    QMutexLocker Lock(&fMutex);
    return fSetAsideName;
}

QString THistoPriceStore::LastError() const {
    QMutexLocker Lock(&fMutex);
    return fLastError;
}

bool THistoPriceStore::TryOpen(QString& Error) {
    const QByteArray Name = QFile::encodeName(fFileName);
    // FULLMUTEX serialises use of the connection inside SQLite as well. A failed open may still
    // leave a handle in fDb; OpenLocked's Close releases it.
    if (sqlite3_open_v2(Name.constData(), &fDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        Error = QStringLiteral("cannot open");
        return false;
    }
    // Waits up to two seconds for a lock held by another connection before a statement fails as
    // busy.
    sqlite3_busy_timeout(fDb, 2000);
    // Runs a one-row query and reads its first column as an int; false when it cannot be prepared
    // or yields no row.
    auto IntPragma = [&](const char* Sql, int& Value) {
        sqlite3_stmt* S = nullptr;
        bool Ok = sqlite3_prepare_v2(fDb, Sql, -1, &S, nullptr) == SQLITE_OK && sqlite3_step(S) == SQLITE_ROW;
        if (Ok)
            Value = sqlite3_column_int(S, 0);
        sqlite3_finalize(S);
        return Ok;
    };
    int AppId = 0, Version = 0, Tables = 0;
    // Reading the header is where garbage shows ("file is not a database").
    if (!IntPragma("PRAGMA application_id", AppId) || !IntPragma("PRAGMA user_version", Version) ||
        !IntPragma("SELECT count(*) FROM sqlite_master", Tables)) {
        Error = QString::fromUtf8(sqlite3_errmsg(fDb));
        return false;
    }
    // All three are zero in an empty SQLite file, including one just made for a missing name. The
    // schema and both marks go in one transaction, so they are written together or not at all.
    if (AppId == 0 && Version == 0 && Tables == 0) {
        const QByteArray Init = QByteArray("BEGIN;") + kSchema +
                                "PRAGMA application_id=" + QByteArray::number(kApplicationId) +
                                ";PRAGMA user_version=" + QByteArray::number(kSchemaVersion) + ";COMMIT;";
        if (!Exec(Init.constData())) {
            Error = QString::fromUtf8(sqlite3_errmsg(fDb));
            return false;
        }
    } else if (AppId != kApplicationId || Version != kSchemaVersion) {
        // Any other id or version, with tables present, takes the damaged path, and OpenLocked
        // moves the file aside.
        Error = QStringLiteral("not a price store of this version");
        return false;
    }
    // A truncated or overwritten file can still have a sound header.
    sqlite3_stmt* Check = nullptr;
    // quick_check returns the single row "ok" when it finds nothing wrong; any other first row, or
    // none, counts as damaged.
    const bool Checked = sqlite3_prepare_v2(fDb, "PRAGMA quick_check", -1, &Check, nullptr) == SQLITE_OK &&
                         sqlite3_step(Check) == SQLITE_ROW &&
                         QByteArray(reinterpret_cast<const char*>(sqlite3_column_text(Check, 0))) == "ok";
    sqlite3_finalize(Check);
    if (!Checked) {
        Error = QStringLiteral("damaged");
        return false;
    }
    // The TStatement is made before preparing, so even a failed prepare leaves an object whose
    // destructor finalises its null handle.
    auto Prepare = [&](std::unique_ptr<TStatement>& Statement, const char* Sql) {
        Statement = std::make_unique<TStatement>();
        return sqlite3_prepare_v2(fDb, Sql, -1, &Statement->Handle, nullptr) == SQLITE_OK;
    };
    // In each statement ?1 and ?2 are fiat and sym, bound by TStatement::Start; callers bind ?3
    // and ?4.
    if (!Prepare(fSelectMoment, "SELECT price FROM moment_price WHERE fiat=?1 AND sym=?2 AND ts=?3") ||
        !Prepare(fInsertMoment, "INSERT OR REPLACE INTO moment_price VALUES(?1, ?2, ?3, ?4)") ||
        !Prepare(fSelectDays, "SELECT day, close FROM daily_close WHERE fiat=?1 AND sym=?2") ||
        !Prepare(fInsertDay, "INSERT OR REPLACE INTO daily_close VALUES(?1, ?2, ?3, ?4)")) {
        // A file with our id and version but other tables.
        Error = QString::fromUtf8(sqlite3_errmsg(fDb));
        return false;
    }
    // Only now that the file is known to be ours may it change.
    // Crash-safe, and a commit does not wait for the disk: losing the last prices at a power cut only
    // means asking for them again.
    if (!Exec("PRAGMA journal_mode=WAL") || !Exec("PRAGMA synchronous=NORMAL")) {
        Error = QString::fromUtf8(sqlite3_errmsg(fDb));
        return false;
    }
    return true;
}

bool THistoPriceStore::SetAside() {
    // The file name plus ".damaged-" and the local time to the second; a second set-aside within
    // the same second becomes "-2", then "-3".
    const QString Stem = fFileName + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    QString Aside = Stem;
    for (int N = 2; QFile::exists(Aside); ++N)
        Aside = Stem + u'-' + QString::number(N);
    // When the main file is absent there is nothing to rename, and only stray journal files are
    // dealt with.
    if (QFile::exists(fFileName) && !QFile::rename(fFileName, Aside))
        return false;
    fSetAsideName = Aside;
    // The journal files belong to the old file; next to a new one they would be read as its own.
    for (const char* Suffix : {"-wal", "-shm", "-journal"})
        if (QFile::exists(fFileName + QLatin1String(Suffix)) &&
            !QFile::rename(fFileName + QLatin1String(Suffix), Aside + QLatin1String(Suffix)))
            QFile::remove(fFileName + QLatin1String(Suffix));
    return true;
}

bool THistoPriceStore::Open() {
    QMutexLocker Lock(&fMutex);
    return OpenLocked();
}

bool THistoPriceStore::OpenLocked() {
    // Only a Closed store tries to open. Open answers true at once, and Unusable answers false for
    // the rest of the run.
    if (fState != TState::Closed)
        return fState == TState::Open;
    QString Error;
    if (TryOpen(Error)) {
        fState = TState::Open;
        return true;
    }
    // The failed attempt's handle and statements are released before the file is renamed.
    Close();
    if (!SetAside()) {
        fLastError = QStringLiteral("%1 is damaged (%2) and cannot be moved aside").arg(fFileName, Error);
        fState = TState::Unusable;
        return false;
    }
    // Set even when the retry succeeds, so LastError and SetAsideName report the move.
    fLastError = QStringLiteral("%1 was damaged (%2); moved to %3").arg(fFileName, Error, fSetAsideName);
    QString Again;
    if (TryOpen(Again)) {
        fState = TState::Open;
        return true;
    }
    // Fail replaces fLastError, so LastError no longer names the set-aside file; SetAsideName
    // still does.
    Fail(QStringLiteral("Cannot make ") + fFileName);
    return false;
}

THistoPriceStore::TDays* THistoPriceStore::DaysOf(const QString& Fiat, const QString& Sym) {
    // Found without making a key: a report asks for every entry.
    auto& BySym = fDays[Fiat];
    if (const auto Found = BySym.find(Sym); Found != BySym.end())
        return &Found->second;
    // First request for this key: every row is read, rows that decode to 0 are skipped, and the
    // result is cached even when empty, so the file is not asked again.
    TDays Days;
    sqlite3_stmt* S = fSelectDays->Start(Fiat, Sym);
    int Rc;
    while ((Rc = sqlite3_step(S)) == SQLITE_ROW)
        if (const TExtended Close = ColumnPrice(S, 1); Close > 0)
            Days.emplace(sqlite3_column_int64(S, 0), Close);
    // Reset right after the loop, so the read is not left open on the file.
    sqlite3_reset(S);
    // Anything but SQLITE_DONE is an error mid-read; Fail clears fDays, so nothing half-read stays
    // cached.
    if (Rc != SQLITE_DONE) {
        Fail(QStringLiteral("Reading daily closes"));
        return nullptr;
    }
    return &BySym.emplace(Sym, std::move(Days)).first->second;
}

TExtended THistoPriceStore::Lookup(const QString& Fiat, const QString& Sym, std::int64_t UnixSeconds) {
    QMutexLocker Lock(&fMutex);
    if (!OpenLocked())
        return 0;
    // A daily close wins over a moment price. For 1700000000 the day is 1700000000 / 86400 =
    // 19675, and a close stored for that day is returned without reading moment_price.
    const TDays* Days = DaysOf(Fiat, Sym);
    if (!Days)
        return 0;
    if (const auto Found = Days->find(UtcDay(UnixSeconds)); Found != Days->end())
        return Found->second;
    // Only the exact second matches here; a moment one second off is a miss.
    sqlite3_stmt* S = fSelectMoment->Start(Fiat, Sym);
    sqlite3_bind_int64(S, 3, UnixSeconds);
    const int Rc = sqlite3_step(S);
    const TExtended Price = Rc == SQLITE_ROW ? ColumnPrice(S, 0) : 0;
    sqlite3_reset(S);
    // SQLITE_DONE is a plain miss. Anything else makes the store Unusable, and 0 is still
    // returned.
    if (Rc != SQLITE_ROW && Rc != SQLITE_DONE)
        Fail(QStringLiteral("Reading a price"));
    return Price;
}

bool THistoPriceStore::HasDailyClose(const QString& Fiat, const QString& Sym, std::int64_t Day) {
    QMutexLocker Lock(&fMutex);
    // When OpenLocked fails, DaysOf is not called, since its statements do not exist.
    const TDays* Days = OpenLocked() ? DaysOf(Fiat, Sym) : nullptr;
    return Days && Days->count(Day) > 0;
}

std::vector<std::pair<std::int64_t, TExtended>> THistoPriceStore::DailyCloses(const QString& Fiat,
                                                                              const QString& Sym) {
    QMutexLocker Lock(&fMutex);
    const TDays* Days = OpenLocked() ? DaysOf(Fiat, Sym) : nullptr;
    std::vector<std::pair<std::int64_t, TExtended>> Result;
    if (Days)
        Result.assign(Days->begin(), Days->end());
    // fDays is unordered, so the pairs are sorted; the days are unique, so they order by day.
    std::sort(Result.begin(), Result.end());
    return Result;
}

void THistoPriceStore::StoreMomentPrice(const QString& Fiat, const QString& Sym, std::int64_t UnixSeconds,
                                        TExtended Price) {
    QMutexLocker Lock(&fMutex);
    // The cheap checks come first, so a bad price or an open day never opens the file. With
    // Today() at 19676, a moment in day 19675 is stored and one in day 19676 is not.
    if (Price <= 0 || !IsClosedDay(UtcDay(UnixSeconds)) || !OpenLocked())
        return;
    sqlite3_stmt* S = fInsertMoment->Start(Fiat, Sym);
    sqlite3_bind_int64(S, 3, UnixSeconds);
    BindPrice(S, 4, Price);
    const int Rc = sqlite3_step(S);
    sqlite3_reset(S);
    if (Rc != SQLITE_DONE)
        Fail(QStringLiteral("Storing a price"));
}

void THistoPriceStore::StoreDailyCloses(const QString& Fiat, const QString& Sym,
                                        const std::vector<std::pair<std::int64_t, TExtended>>& Closes) {
    QMutexLocker Lock(&fMutex);
    if (Closes.empty() || !OpenLocked())
        return;
    // Loaded first so the cache and the file stay alike: each row is copied into *Days only after
    // its insert succeeds.
    TDays* Days = DaysOf(Fiat, Sym);
    if (!Days)
        return;
    // One transaction for all rows: one commit rather than one per row, and a failure leaves none
    // of them in the file.
    if (!Exec("BEGIN")) {
        Fail(QStringLiteral("Storing daily closes"));
        return;
    }
    int Rc = SQLITE_DONE;
    for (const auto& [Day, Close] : Closes) {
        // Skipped rows leave Rc as it was, so a list of only open days or zero closes still
        // commits an empty transaction.
        if (Close <= 0 || !IsClosedDay(Day))
            continue;
        sqlite3_stmt* S = fInsertDay->Start(Fiat, Sym);
        sqlite3_bind_int64(S, 3, Day);
        BindPrice(S, 4, Close);
        Rc = sqlite3_step(S);
        sqlite3_reset(S);
        if (Rc != SQLITE_DONE)
            break;
        (*Days)[Day] = Close;
    }
    // A failed COMMIT is rolled back too; Fail then clears fDays, dropping rows copied from the
    // lost transaction.
    if (Rc != SQLITE_DONE || !Exec("COMMIT")) {
        Exec("ROLLBACK");
        Fail(QStringLiteral("Storing daily closes"));
    }
}
