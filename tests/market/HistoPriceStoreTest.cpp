/*
 * Tests the on-disk price store. Prices written by one store instance are read back by a new
 * instance on the same file. Files the store cannot use are moved aside with their bytes
 * unchanged, and a fresh store is started in their place. A store whose file cannot be created
 * answers every look-up with 0 and keeps an error. Each test case works in its own temporary
 * folder.
 */
#include "market/HistoPriceStore.h"

#include "support/TestData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

const QString EUR = QStringLiteral("EUR");
const QString BTC = QStringLiteral("BTC");
// A count of days since the Unix epoch, so Day2019 * 86400 is the first second of that day.
constexpr std::int64_t Day2019 = 17897; // 1 January 2019

// The files the store left next to its own.
QStringList SetAsideFiles(const QTemporaryDir& Dir) {
    // Only names with the damaged- suffix match, so an empty list means nothing was set aside.
    return QDir(Dir.path()).entryList({QStringLiteral("prices.db.damaged-*")}, QDir::Files);
}

void MakeSqliteFile(const QString& FileName, const char* Sql) {
    sqlite3* Db = nullptr;
    // ASSERT_* in a void helper ends only the helper, but it still marks the running test as
    // failed.
    ASSERT_EQ(sqlite3_open(QFile::encodeName(FileName).constData(), &Db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(Db, Sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(Db);
    sqlite3_close(Db);
}

} // namespace

TEST(HistoPriceStore, KeepsExactPricesOfClosedDaysAcrossRuns) {
    QTemporaryDir Dir;
    const QString File = Dir.filePath(PriceStoreFileName);
    const TExtended Third = 1.0L / 3.0L; // needs every bit of the extended format
    {
        THistoPriceStore Store(File);
        Store.Today = [] { return Day2019 + 10; };
        Store.StoreMomentPrice(EUR, BTC, Day2019 * 86400 + 3600, 3000 + Third);
        Store.StoreDailyCloses(
            EUR, QStringLiteral("ETH"),
            {{Day2019, 100 + Third}, {Day2019 + 1, 0}, {Day2019 + 9, 109}, {Day2019 + 10, 110}});
        // The current day still moves: neither its moments nor its close are kept.
        Store.StoreMomentPrice(EUR, BTC, (Day2019 + 10) * 86400 + 5, 4000);
        // A zero price; the look-up below expects 0, the same answer a missing price gives.
        Store.StoreMomentPrice(EUR, BTC, Day2019 * 86400 + 7200, 0);
        EXPECT_TRUE(Store.LastError().isEmpty()) << Store.LastError().toStdString();
    }
    // The first store was destroyed at the closing brace, so this instance sees only what reached
    // the file.
    THistoPriceStore Store(File);
    Store.Today = [] { return Day2019 + 10; };
    EXPECT_EQ(Store.Lookup(EUR, BTC, Day2019 * 86400 + 3600), 3000 + Third);
    // A moment price answers only its exact second: one second later misses.
    EXPECT_EQ(Store.Lookup(EUR, BTC, Day2019 * 86400 + 3601), 0);
    EXPECT_EQ(Store.Lookup(EUR, BTC, Day2019 * 86400 + 7200), 0);
    // The moment stored on the day that Today returns was not kept.
    EXPECT_EQ(Store.Lookup(EUR, BTC, (Day2019 + 10) * 86400 + 5), 0);
    EXPECT_EQ(Store.Lookup(QStringLiteral("USD"), BTC, Day2019 * 86400 + 3600), 0);
    // A daily close serves every moment of its UTC day.
    EXPECT_EQ(Store.Lookup(EUR, QStringLiteral("ETH"), Day2019 * 86400), 100 + Third);
    // The last second of the day (86400 - 1) still gets the close.
    EXPECT_EQ(Store.Lookup(EUR, QStringLiteral("ETH"), Day2019 * 86400 + 86399), 100 + Third);
    EXPECT_EQ(Store.Lookup(EUR, QStringLiteral("ETH"), (Day2019 + 9) * 86400 + 12), 109);
    // Neither the zero close nor the close of the current day was stored.
    EXPECT_FALSE(Store.HasDailyClose(EUR, QStringLiteral("ETH"), Day2019 + 1));
    EXPECT_FALSE(Store.HasDailyClose(EUR, QStringLiteral("ETH"), Day2019 + 10));
    EXPECT_TRUE(SetAsideFiles(Dir).isEmpty());
    // UtcDay rounds down: -1 lies in day -1, and 86399 in day 0.
    EXPECT_EQ(THistoPriceStore::UtcDay(-1), -1);
    EXPECT_EQ(THistoPriceStore::UtcDay(86399), 0);
}

TEST(HistoPriceStore, SetsAsideFilesItCannotUseAndStartsAgain) {
    struct TCase {
        const char* Name;
        std::function<void(const QString&)> Spoil;
    };
    const TCase Cases[] = {
        {"garbage", [](const QString& F) { WriteAll(F, QByteArray(5000, '\x5a')); }},
        {"truncated",
         [](const QString& F) {
             {
                 THistoPriceStore Full(F);
                 std::vector<std::pair<std::int64_t, TExtended>> Closes;
                 // 3000 closes make the file large, so halving it cuts through stored data.
                 for (int I = 0; I < 3000; ++I)
                     Closes.emplace_back(Day2019 + I, 100 + I);
                 Full.StoreDailyCloses(EUR, BTC, Closes);
             }
             QFile File(F);
             ASSERT_TRUE(File.resize(File.size() / 2));
         }},
        {"another program's database",
         [](const QString& F) {
             MakeSqliteFile(F, "CREATE TABLE notes(body TEXT); INSERT INTO notes VALUES('x');");
         }},
        {"a newer store",
         [](const QString& F) {
             // Same application id as the next case, but with user_version 2 instead of 1.
             MakeSqliteFile(F, "PRAGMA application_id=1414942288; PRAGMA user_version=2;");
         }},
        {"our id and version over other tables",
         [](const QString& F) {
             MakeSqliteFile(F, "CREATE TABLE t(x); PRAGMA application_id=1414942288; PRAGMA user_version=1;");
         }},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        QTemporaryDir Dir;
        const QString File = Dir.filePath(PriceStoreFileName);
        Case.Spoil(File);
        // Captured before the store touches the file, to compare with the set-aside copy.
        const QByteArray Spoilt = ReadAll(File);
        THistoPriceStore Store(File);
        // A look-up made before Open reads the spoilt file and must answer 0 without failing.
        EXPECT_EQ(Store.Lookup(EUR, BTC, Day2019 * 86400), 0);
        ASSERT_TRUE(Store.Open()) << Store.LastError().toStdString();
        const QStringList Aside = SetAsideFiles(Dir);
        ASSERT_EQ(Aside.size(), 1);
        EXPECT_EQ(Store.SetAsideName(), Dir.filePath(Aside[0]));
        EXPECT_EQ(ReadAll(Store.SetAsideName()), Spoilt); // nothing of the user's is destroyed
        EXPECT_TRUE(Store.LastError().contains(QStringLiteral("moved to")))
            << Store.LastError().toStdString();
        // The new store works and is there on the next run.
        Store.StoreDailyCloses(EUR, BTC, {{Day2019, 5}});
        // A separate temporary instance reads the file, showing that the fresh store was written
        // to disk.
        EXPECT_EQ(THistoPriceStore(File).Lookup(EUR, BTC, Day2019 * 86400 + 1), 5);
    }
}

TEST(HistoPriceStore, AStoreThatCannotBeMadeOnlyMisses) {
    // No folder can be created under /proc, so this store file can never be made.
    THistoPriceStore Store(QStringLiteral("/proc/no-such-folder/prices.db"));
    EXPECT_FALSE(Store.Open());
    Store.StoreMomentPrice(EUR, BTC, Day2019 * 86400, 5);
    Store.StoreDailyCloses(EUR, BTC, {{Day2019, 5}});
    EXPECT_EQ(Store.Lookup(EUR, BTC, Day2019 * 86400), 0);
    EXPECT_FALSE(Store.HasDailyClose(EUR, BTC, Day2019));
    EXPECT_FALSE(Store.LastError().isEmpty());
}
