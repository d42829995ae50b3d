// Filling the three ledger grids from a large ledger, and deleting many selected rows at once.
#include "ui/grids/LedgerGrid.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

class TQuietListener : public TLedgerListener {};

void FillLedger(TLedger& Ledger, int Deposits, int Withdrawals, int Trades) {
    const int Total = Deposits + Withdrawals + Trades;
    for (int I = 0; I < Total; ++I) {
        auto T = std::make_unique<TTradeData>();
        T->ID = I;
        T->Date = 43000 + I / 500.0;
        T->SymbolLeft = QStringLiteral("ETH");
        T->SymbolRight = QStringLiteral("EUR");
        T->Qty = 1;
        T->IsDeposit = I % 12 == 0;
        T->IsWithdrawal = I % 12 == 6;
        Ledger.AddTrade(std::move(T), false);
    }
}

void BM_FillGridsAll(benchmark::State& State) {
    TQuietListener Host;
    TLedger Ledger(Host);
    // 1 200 000 entries: every twelfth a deposit, every twelfth a withdrawal.
    FillLedger(Ledger, 100000, 100000, 1000000);
    TLedgerGrid Deposits(Ledger, TGridKind::Deposits), Withdrawals(Ledger, TGridKind::Withdrawals),
        Trades(Ledger, TGridKind::Trades);
    for (TLedgerGrid* G : {&Deposits, &Withdrawals, &Trades}) {
        G->resize(800, 600);
        G->show();
    }
    for (auto _ : State) {
        const int PageStart = TradesPageStart(Ledger, 1);
        for (TLedgerGrid* G : {&Deposits, &Withdrawals, &Trades})
            G->Model().SetEntries(GridEntries(Ledger, G->Kind(), PageStart));
        QApplication::processEvents(); // the visible rows are drawn
    }
    State.counters["deposit_rows"] = Deposits.RowCount();
    State.counters["trade_rows"] = Trades.RowCount();
}

void BM_DeleteSelectedRows(benchmark::State& State) {
    TQuietListener Host;
    for (auto _ : State) {
        State.PauseTiming();
        auto Ledger = std::make_unique<TLedger>(Host);
        FillLedger(*Ledger, 100000, 100000, 1000000);
        auto Deposits = std::make_unique<TLedgerGrid>(*Ledger, TGridKind::Deposits);
        Deposits->resize(800, 600);
        Deposits->show();
        Deposits->Model().SetEntries(GridEntries(*Ledger, TGridKind::Deposits, 0));
        Deposits->SelectRows(20000, 29999);
        State.ResumeTiming();
        Deposits->DeleteSelectedRows();
        QApplication::processEvents();
        State.PauseTiming();
        if (Deposits->RowCount() != 100000 - 10000)
            State.SkipWithError("wrong row count");
        Deposits.reset();
        Ledger.reset();
        State.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_FillGridsAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DeleteSelectedRows)->Unit(benchmark::kMillisecond)->Iterations(1);
