// Kills a process while it saves a large ledger, again and again, and checks after every kill that
// "trades.tvn" on disk loads as one complete ledger: the one before the save or the one it wrote.
// A developer runs it with ./dev killtest; it is too slow for the normal test run.
//
//   ledger_kill_proof [ENTRIES] [ROUNDS]        the proof (1 000 000 entries, 20 kills by default)
//   ledger_kill_proof save FILE GENERATION N    the victim: builds generation GENERATION and saves it
#include "core/LedgerFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <cstdio>
#include <random>

namespace {

class TQuietListener : public TLedgerListener {};

// Every entry of generation G carries G as its price, and the ledger's id names G, so a file that mixes
// two generations or stops short shows.
void FillGeneration(TLedger& Ledger, int Generation, int Count) {
    for (int I = 0; I < Count; ++I) {
        auto T = std::make_unique<TTradeData>();
        T->Init();
        T->Date = 43000 + I / 100.0;
        T->Timestamp = static_cast<std::int64_t>(T->Date * 86400000);
        T->Exchange = QStringLiteral("Kraken");
        T->OrderId = QString::number(I);
        T->SymbolLeft = QStringLiteral("BTC");
        T->SymbolRight = QStringLiteral("EUR");
        T->IsBuyer = (I & 1) == 0;
        T->Qty = 0.5L;
        T->Price = Generation;
        Ledger.AddTrade(std::move(T), false);
    }
    Ledger.DatabaseId = QStringLiteral("generation-%1").arg(Generation);
    Ledger.SetModified(true);
}

int SaveGeneration(const QString& FileName, int Generation, int Count) {
    TQuietListener Host;
    TLedger Ledger(Host);
    FillGeneration(Ledger, Generation, Count);
    TLedgerStore Store(Ledger);
    Store.WriteChunkSize = 256 << 10; // many small writes widen the window a kill can hit
    std::puts("saving");
    std::fflush(stdout);
    Store.SaveTradesToFile(FileName);
    std::puts("saved");
    std::fflush(stdout);
    return 0;
}

// The generation the file holds whole, or -1 when it is cut, mixed or unreadable.
int GenerationOnDisk(const QString& FileName, int Count) {
    TQuietListener Host;
    TLedger Ledger(Host);
    TLedgerStore Store(Ledger);
    if (Store.LoadTradesFromFile(FileName) != TLoadStatus::Loaded || Ledger.TradesList.Count() != Count)
        return -1;
    bool Ok = false;
    const int Generation = Ledger.DatabaseId.section(u'-', 1).toInt(&Ok);
    if (!Ok)
        return -1;
    for (int I = 0; I < Count; ++I)
        if (Ledger.TradesList[I]->Price != Generation)
            return -1;
    return Generation;
}

bool WaitForLine(QProcess& Child, const QByteArray& Line) {
    while (Child.waitForReadyRead(120000))
        while (Child.canReadLine())
            if (Child.readLine().trimmed() == Line)
                return true;
    return false;
}

int Prove(int Count, int Rounds) {
    QTemporaryDir Dir;
    const QString FileName = QDir(Dir.path()).filePath(LedgerFileName);
    const QString Self = QCoreApplication::applicationFilePath();
    auto Start = [&](int Generation, QProcess& Child) {
        Child.start(Self,
                    {QStringLiteral("save"), FileName, QString::number(Generation), QString::number(Count)});
        return Child.waitForStarted() && WaitForLine(Child, "saving");
    };

    // Generation 0 is saved whole; its duration sets the range of the kill moments.
    QProcess First;
    QElapsedTimer Timer;
    if (!Start(0, First))
        return std::fprintf(stderr, "the first save did not start\n"), 1;
    Timer.start();
    if (!WaitForLine(First, "saved") || !First.waitForFinished(120000))
        return std::fprintf(stderr, "the first save did not finish\n"), 1;
    const qint64 SaveMs = std::max<qint64>(Timer.elapsed(), 1);
    int OnDisk = GenerationOnDisk(FileName, Count);
    std::printf("%d entries, a save takes %lld ms, file %lld bytes\n", Count, static_cast<long long>(SaveMs),
                static_cast<long long>(QFile(FileName).size()));
    if (OnDisk != 0)
        return std::fprintf(stderr, "the first save did not load back\n"), 1;

    std::mt19937 Random(20261212);
    std::uniform_int_distribution<qint64> KillAt(0, SaveMs * 6 / 5);
    int Old = 0, New = 0;
    for (int Round = 1; Round <= Rounds; ++Round) {
        QProcess Child;
        if (!Start(Round, Child))
            return std::fprintf(stderr, "round %d: the save did not start\n", Round), 1;
        const qint64 Delay = KillAt(Random);
        QThread::msleep(static_cast<unsigned long>(Delay));
        Child.kill(); // SIGKILL: no handler, no clean-up
        Child.waitForFinished(60000);
        const int Found = GenerationOnDisk(FileName, Count);
        std::printf("round %2d: killed after %4lld ms, file holds generation %d\n", Round,
                    static_cast<long long>(Delay), Found);
        if (Found != OnDisk && Found != Round)
            return std::fprintf(stderr, "round %d: the file is neither the old nor the new ledger\n", Round),
                   1;
        (Found == Round ? New : Old) += 1;
        OnDisk = Found;
    }
    const QStringList Left = QDir(Dir.path()).entryList(QDir::Files | QDir::Hidden);
    std::printf("%d kills: %d left the old ledger, %d the new one; files in the folder: %s\n", Rounds, Old,
                New, qPrintable(Left.join(QStringLiteral(", "))));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const QStringList Args = App.arguments().mid(1);
    if (Args.size() == 4 && Args[0] == QStringLiteral("save"))
        return SaveGeneration(Args[1], Args[2].toInt(), Args[3].toInt());
    const int Count = Args.size() > 0 ? Args[0].toInt() : 1000000;
    const int Rounds = Args.size() > 1 ? Args[1].toInt() : 20;
    return Prove(Count, Rounds);
}
