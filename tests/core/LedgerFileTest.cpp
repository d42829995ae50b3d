#include "core/LedgerFile.h"

#include "runtime/BackgroundWork.h"
#include "support/FakeLedgerListener.h"
#include "support/TestData.h"
#include "util/FileIO.h"
#include "util/GeneralHelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <cstring>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>
#include <unistd.h>

namespace {

class LedgerFileTest : public ::testing::Test {
  protected:
    QTemporaryDir Dir;
    TFakeListener Host;
    TLedger Ledger{Host};
    TLedgerStore Store{Ledger};
    QString FileName = Dir.filePath(QStringLiteral("trades.tvn"));

    void AddEntries(int N) {
        for (int I = 0; I < N; ++I) {
            auto T = std::make_unique<TTradeData>();
            T->Init();
            T->Date = 43000 + I;
            T->Exchange = QStringLiteral("Kraken");
            T->SymbolLeft = QStringLiteral("BTC");
            T->SymbolRight = QStringLiteral("EUR");
            T->OrderId = QString::number(1000 + I);
            T->Qty = 0.1L;
            T->Price = 5000;
            Ledger.AddTrade(std::move(T), false);
        }
    }
};

std::string Hex(const TExtended& V) {
    const TExtendedBytes B = EncodeExtended(V);
    std::string S;
    char Buf[3];
    for (auto Byte : B) {
        std::snprintf(Buf, sizeof(Buf), "%02x", Byte);
        S += Buf;
    }
    return S;
}

QByteArray HexBytes(const std::string& Hex) {
    return QByteArray::fromHex(QByteArray::fromStdString(Hex));
}

} // namespace

TEST_F(LedgerFileTest, EmptyLedgerAndEmptyRecordSizes) {
    Ledger.DatabaseId = NewGUIDString();
    EXPECT_EQ(SerializeLedger(Ledger, 1000000).size(), 96);
    auto T = std::make_unique<TTradeData>();
    Ledger.TradesList.Append(std::move(T));
    EXPECT_EQ(SerializeLedger(Ledger, 1000000).size(), 96 + 95);
}

TEST_F(LedgerFileTest, SaveLoadRoundTripKeepsFieldsIdAndOrder) {
    AddEntries(50);
    Ledger.TradesList[3]->Comment = QStringLiteral("Zürich → Berlin ✓ 🙂");
    Ledger.TradesList[3]->CommissionQty = 0.1L;
    Ledger.DatabaseId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    const int LastId = LastTradeId;
    Store.SaveTradesToFile(FileName);
    EXPECT_FALSE(Ledger.Modified());
    const QDateTime Written = QFileInfo(FileName).lastModified();

    // Nothing changed: a second save writes nothing.
    QThread::msleep(20);
    Store.SaveTradesToFile(FileName);
    EXPECT_EQ(QFileInfo(FileName).lastModified(), Written);

    TLedger Loaded(Host);
    TLedgerStore LoadStore(Loaded);
    LastTradeId = 0;
    EXPECT_EQ(LoadStore.LoadTradesFromFile(FileName), TLoadStatus::Loaded);
    EXPECT_EQ(LastTradeId, LastId);
    EXPECT_FALSE(Loaded.Modified());
    EXPECT_EQ(Loaded.DatabaseId, Ledger.DatabaseId);
    ASSERT_EQ(Loaded.TradesList.Count(), 50);
    const TTradeData& A = *Ledger.TradesList[3];
    const TTradeData& B = *Loaded.TradesList[3];
    EXPECT_EQ(B.ID, A.ID);
    EXPECT_EQ(B.Comment, A.Comment);
    EXPECT_EQ(B.OrderId, A.OrderId);
    EXPECT_EQ(std::memcmp(&B.Qty, &A.Qty, 10), 0);
    EXPECT_EQ(std::memcmp(&B.CommissionQty, &A.CommissionQty, 10), 0);
    EXPECT_EQ(B.Date, A.Date);
    EXPECT_EQ(Loaded.FundsList.Find(QStringLiteral("BTC"))->Qty,
              Ledger.FundsList.Find(QStringLiteral("BTC"))->Qty);
    EXPECT_TRUE(Loaded.FundsList.Find(QStringLiteral("EUR"))->Visible);
    EXPECT_EQ(Host.Filled.back(), TGridKind::All);
}

// Holdings saved by a version whose running sums lost digits, or damaged on disk: the entries are the
// truth, and the snapshot is rebuilt from them and saved again.
TEST_F(LedgerFileTest, AHoldingsSnapshotThatDriftedIsRebuiltAtLoad) {
    AddEntries(23); // 2.3 BTC sold for 11 500 EUR
    const TExtended Btc = Ledger.FundsList.Find(QStringLiteral("BTC"))->Qty;
    Ledger.FundsList.Find(QStringLiteral("BTC"))->Qty = -2;                        // 0.3 lost to rounding
    Ledger.FundsList.Add(std::make_unique<TCoinStatus>(QStringLiteral("ETH"), 5)); // no entry names it
    Ledger.SetModified(true);
    Store.SaveTradesToFile(FileName);

    TLedger Loaded(Host);
    TLedgerStore LoadStore(Loaded);
    ASSERT_EQ(LoadStore.LoadTradesFromFile(FileName), TLoadStatus::Loaded);
    EXPECT_EQ(Loaded.FundsList.Find(QStringLiteral("BTC"))->Qty, Btc);
    EXPECT_EQ(Loaded.FundsList.Find(QStringLiteral("ETH"))->Qty, 0);
    EXPECT_EQ(Loaded.FundsList.Find(QStringLiteral("EUR"))->Qty,
              Ledger.FundsList.Find(QStringLiteral("EUR"))->Qty);
    EXPECT_TRUE(Loaded.Modified()); // saved again with the next save
    EXPECT_TRUE(Loaded.DriftedFunds().isEmpty());
}

TEST_F(LedgerFileTest, MissingFileGivesEmptyLedgerAndNewDatabaseId) {
    EXPECT_EQ(Store.LoadTradesFromFile(FileName), TLoadStatus::NoFile);
    EXPECT_EQ(Ledger.TradesList.Count(), 0);
    EXPECT_EQ(Ledger.DatabaseId.size(), 36);
    EXPECT_FALSE(QFile::exists(FileName));
}

TEST_F(LedgerFileTest, FileThatCannotBeReadIsReportedAndLeftAlone) {
    struct Case {
        const char* What;
        std::function<bool()> Make; // false: the case cannot be made here
    };
    const Case Cases[] = {
        {"a folder of that name", [&] { return QDir().mkdir(FileName); }},
        {"a file without read permission",
         [&] {
             // The superuser reads it anyway: no such case then.
             return geteuid() != 0 && SaveToFile(FileName, QByteArray(200, 'x')).isEmpty() &&
                    QFile::setPermissions(FileName, QFileDevice::WriteOwner);
         }},
    };
    for (const Case& C : Cases) {
        QDir(FileName).removeRecursively();
        QFile::remove(FileName);
        Host.Errors.clear();
        if (!C.Make())
            continue;
        EXPECT_EQ(Store.LoadTradesFromFile(FileName), TLoadStatus::Unreadable) << C.What;
        EXPECT_TRUE(Store.LoadError().startsWith(QStringLiteral("Cannot read trades.tvn: "))) << C.What;
        EXPECT_GT(Store.LoadError().size(), 24) << C.What; // the reason follows
        EXPECT_EQ(Host.Errors, QStringList{Store.LoadError()}) << C.What;
        EXPECT_EQ(Ledger.TradesList.Count(), 0) << C.What;
        EXPECT_TRUE(QFileInfo::exists(FileName)) << C.What;
    }
    QFile::setPermissions(FileName, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

TEST_F(LedgerFileTest, FileLargerThanTheReadWindowLoadsWhole) {
    // Records of every length fall across the edges of the windows the file is read in, and one
    // comment is larger than a window.
    AddEntries(40000);
    for (int I = 0; I < Ledger.TradesList.Count(); ++I)
        Ledger.TradesList[I]->Comment = QString(I % 211, QChar(u'a' + I % 26));
    Ledger.TradesList[20000]->Comment = QString(3 << 20, u'z');
    Ledger.DatabaseId = NewGUIDString();
    Ledger.SetModified(true);
    Store.SaveTradesToFile(FileName);
    TLedger Loaded(Host);
    TLedgerStore LoadStore(Loaded);
    ASSERT_EQ(LoadStore.LoadTradesFromFile(FileName), TLoadStatus::Loaded);
    EXPECT_EQ(Loaded.TradesList.Count(), 40000);
    EXPECT_EQ(SerializeLedger(Loaded, 0).mid(4), ReadAll(FileName).mid(4));
}

TEST_F(LedgerFileTest, CutAndDamagedFilesKeepWhatWasRead) {
    AddEntries(10);
    Ledger.DatabaseId = NewGUIDString();
    const QByteArray Full = SerializeLedger(Ledger, 1000000);
    const qsizetype HeaderAndFunds = 96 + 2 * (4 + 6 + 10);
    const qsizetype Record = (Full.size() - HeaderAndFunds) / 10;

    struct Case {
        const char* What;
        QByteArray Data;
        int Expected;
    };
    QByteArray OddLength = Full;
    // The Exchange text length of the fourth record made odd.
    const qsizetype Fourth = HeaderAndFunds + 3 * Record + 4;
    qToLittleEndian<std::int32_t>(13, OddLength.data() + Fourth);
    QByteArray HugeLength = Full;
    qToLittleEndian<std::int32_t>(0x7FFFFFF0, HugeLength.data() + Fourth);
    QByteArray NegativeLength = Full;
    qToLittleEndian<std::int32_t>(-8, NegativeLength.data() + Fourth);
    const Case Cases[] = {
        {"ten announced, three held", Full.left(HeaderAndFunds + 3 * Record), 3},
        {"fourth record cut short", Full.left(HeaderAndFunds + 3 * Record + 30), 4},
        {"odd text length", OddLength, 4},
        {"text longer than the file", HugeLength, 4},
        {"negative length reads as empty text, the rest shifts", NegativeLength, 10},
        {"header only", Full.left(10), 0},
        {"empty file", QByteArray(), 0},
    };
    for (const Case& C : Cases) {
        TLedger Loaded(Host);
        ParseLedger(C.Data, Loaded);
        EXPECT_LE(Loaded.TradesList.Count(), C.Expected) << C.What;
        if (C.Expected != 10) {
            EXPECT_EQ(Loaded.TradesList.Count(), C.Expected) << C.What;
        }
    }
    // A cut record keeps its ID, its unread fields are empty.
    TLedger Loaded(Host);
    ParseLedger(Full.left(HeaderAndFunds + 3 * Record + 8), Loaded);
    ASSERT_EQ(Loaded.TradesList.Count(), 4);
    EXPECT_EQ(Loaded.TradesList[3]->ID, Ledger.TradesList[3]->ID);
    EXPECT_TRUE(Loaded.TradesList[3]->SymbolLeft.isEmpty());
    EXPECT_EQ(Loaded.TradesList[3]->Qty, 0);
}

TEST_F(LedgerFileTest, NewerFormatIsRefusedAndFileUntouched) {
    AddEntries(2);
    Ledger.DatabaseId = NewGUIDString();
    QByteArray Data = SerializeLedger(Ledger, 1000000);
    for (const auto& [Version, Refused] : {std::pair{1000001, true}, std::pair{999999, false}}) {
        qToLittleEndian<std::int32_t>(Version, Data.data() + 4);
        ASSERT_TRUE(SaveToFile(FileName, Data).isEmpty());
        TFakeListener Told;
        TLedger Loaded(Told);
        TLedgerStore LoadStore(Loaded);
        const TLoadStatus Status = LoadStore.LoadTradesFromFile(FileName);
        EXPECT_EQ(Status == TLoadStatus::NewerFormat, Refused) << Version;
        EXPECT_EQ(Loaded.TradesList.Count(), Refused ? 0 : 2);
        EXPECT_FALSE(Loaded.Modified());
        EXPECT_EQ(ReadAll(FileName), Data);
        if (Refused) {
            EXPECT_EQ(Told.NewerFormats, 1);
            // Nothing was loaded and nothing is marked modified: a save at shutdown writes nothing.
            LoadStore.SaveTradesToFile(FileName);
            EXPECT_EQ(ReadAll(FileName), Data);
        }
    }
}

TEST_F(LedgerFileTest, ReadsTheIndependentWritersFileExactly) {
    std::ifstream In(TestDataPath(QStringLiteral("ledger-v1000000.json")).toStdString());
    const nlohmann::json Listing = nlohmann::json::parse(In);
    const QByteArray Original = ReadAll(TestDataPath(QStringLiteral("ledger-v1000000.tvn")));
    ASSERT_EQ(Original.size(), Listing["bytes"].get<int>());

    ASSERT_EQ(ParseLedger(Original, Ledger), TLoadStatus::Loaded);
    EXPECT_EQ(LastTradeId, Listing["LastTradeId"].get<int>());
    EXPECT_EQ(Ledger.DatabaseId.toStdString(), Listing["DatabaseId"].get<std::string>());
    ASSERT_EQ(Ledger.FundsList.Count(), Listing["Funds"].size());
    size_t FundIndex = 0;
    for (const auto& Coin : Ledger.FundsList) {
        const auto& F = Listing["Funds"][FundIndex++];
        EXPECT_EQ(Coin->Sym.toStdString(), F["Sym"].get<std::string>());
        EXPECT_EQ(Hex(Coin->Qty), F["Qty"]["bytes"].get<std::string>());
    }
    ASSERT_EQ(Ledger.TradesList.Count(), Listing["TradeCount"].get<int>());
    // The writer repeats Qty; both copies are written from the one the reader keeps (the second), so the
    // bytes written back equal the original with each first copy replaced by the second.
    QByteArray Expected = Original;
    for (int I = 0; I < Ledger.TradesList.Count(); ++I) {
        const TTradeData& T = *Ledger.TradesList[I];
        const auto& L = Listing["Trades"][I];
        SCOPED_TRACE(I);
        EXPECT_EQ(T.ID, L["ID"].get<int>());
        EXPECT_EQ(T.Exchange.toStdString(), L["Exchange"].get<std::string>());
        EXPECT_EQ(T.Comment.toStdString(), L["Comment"].get<std::string>());
        EXPECT_EQ(T.OrderId.toStdString(), L["OrderId"].get<std::string>());
        EXPECT_EQ(T.SymbolLeft.toStdString(), L["SymbolLeft"].get<std::string>());
        EXPECT_EQ(T.SymbolRight.toStdString(), L["SymbolRight"].get<std::string>());
        EXPECT_EQ(T.IsBuyer, L["IsBuyer"].get<bool>());
        EXPECT_EQ(T.Date, L["Date"].get<double>());
        EXPECT_EQ(T.Timestamp, L["Timestamp"].get<std::int64_t>());
        EXPECT_EQ(Hex(T.Qty), L["Qty (second copy, the one that counts)"]["bytes"].get<std::string>());
        EXPECT_EQ(Hex(T.Price), L["Price"]["bytes"].get<std::string>());
        EXPECT_EQ(T.CommissionSymbol.toStdString(), L["CommissionSymbol"].get<std::string>());
        EXPECT_EQ(Hex(T.CommissionQty), L["CommissionQty"]["bytes"].get<std::string>());
        EXPECT_EQ(T.IsDeposit, L["IsDeposit"].get<bool>());
        EXPECT_EQ(T.IsWithdrawal, L["IsWithdrawal"].get<bool>());
        EXPECT_EQ(T.Modified, L["Modified"].get<double>());
        const QByteArray First = HexBytes(L["Qty (first copy)"]["bytes"].get<std::string>());
        const QByteArray Second =
            HexBytes(L["Qty (second copy, the one that counts)"]["bytes"].get<std::string>());
        if (First != Second) {
            // The first copy follows the record's own order id (unique in this file).
            const QByteArray OrderId(reinterpret_cast<const char*>(T.OrderId.utf16()), T.OrderId.size() * 2);
            const qsizetype At = Expected.indexOf(First, Expected.indexOf(OrderId));
            ASSERT_GE(At, 0);
            Expected.replace(At, 10, Second);
        }
    }
    const QByteArray Written = SerializeLedger(Ledger, Listing["WriterVersion"].get<int>());
    qsizetype FirstDifference = 0;
    while (FirstDifference < std::min(Written.size(), Expected.size()) &&
           Written[FirstDifference] == Expected[FirstDifference])
        ++FirstDifference;
    EXPECT_EQ(Written, Expected) << "first difference at byte " << FirstDifference;
}

TEST_F(LedgerFileTest, FailedSaveKeepsOldFileAndModifiedFlag) {
    AddEntries(100);
    Store.SaveTradesToFile(FileName);
    const QByteArray Old = ReadAll(FileName);
    AddEntries(1);
    Store.WriteChunkSize = 256;
    Store.BetweenWriteChunks = [] { throw std::runtime_error("No space left on device"); };
    EXPECT_THROW(Store.SaveTradesToFile(FileName), std::runtime_error);
    EXPECT_EQ(ReadAll(FileName), Old);
    EXPECT_TRUE(Ledger.Modified());
    EXPECT_FALSE(Ledger.IsBusy());
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("trades.tvn")});
}

TEST_F(LedgerFileTest, ExchangeEntryArrivingDuringSaveIsAppliedAfterIt) {
    TBackgroundWork Work;
    AddEntries(200);
    Store.WriteChunkSize = 1024;
    std::thread Task;
    std::atomic<bool> HandedOver{false};
    bool Started = false;
    Store.BetweenWriteChunks = [&] {
        if (Started)
            return;
        Started = true;
        // An exchange task hands a new entry over while the file is being written.
        Task = std::thread([&] {
            auto T = std::make_unique<TTradeData>();
            T->Init();
            T->Date = 50000;
            T->SymbolLeft = QStringLiteral("ETH");
            T->Qty = 2;
            TTradeData* Raw = T.release();
            Work.RunOnUiThread([&] {
                Ledger.WhenIdle([this, Raw] { Ledger.AddTrade(std::unique_ptr<TTradeData>(Raw), false); });
            });
            HandedOver = true;
        });
        while (!HandedOver)
            QCoreApplication::processEvents();
        EXPECT_EQ(Ledger.TradesList.Count(), 200); // deferred, not inserted under the writer
    };
    Store.SaveTradesToFile(FileName);
    Task.join();

    EXPECT_EQ(Ledger.TradesList.Count(), 201);
    EXPECT_TRUE(Ledger.Modified()); // so the next save writes it
    TLedger Saved(Host);
    ParseLedger(ReadAll(FileName), Saved);
    EXPECT_EQ(Saved.TradesList.Count(), 200);
    Store.SaveTradesToFile(FileName);
    ParseLedger(ReadAll(FileName), Saved);
    EXPECT_EQ(Saved.TradesList.Count(), 201);
    EXPECT_EQ(Saved.FundsList.Find(QStringLiteral("ETH"))->Qty, 2);
}
