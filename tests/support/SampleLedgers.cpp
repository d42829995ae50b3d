#include "support/SampleLedgers.h"

#include <QDate>
#include <random>

std::unique_ptr<TTradeData> MakeEntry(char Kind, TDateTime Date, const char* Left, const char* Right,
                                      TExtended Qty, TExtended Price, TExtended PriceFIAT, const char* FeeSym,
                                      TExtended FeeQty) {
    auto T = std::make_unique<TTradeData>();
    T->Date = Date;
    T->IsDeposit = Kind == 'D';
    T->IsWithdrawal = Kind == 'W';
    T->IsBuyer = Kind == 'D' || Kind == 'B';
    T->SymbolLeft = QString::fromUtf8(Left);
    T->SymbolRight = QString::fromUtf8(Right);
    T->Qty = Qty;
    T->Price = Price;
    T->PriceFIAT = PriceFIAT;
    T->CommissionSymbol = QString::fromUtf8(FeeSym);
    T->CommissionQty = FeeQty;
    return T;
}

void FillCoinLedger(TLedger& Ledger, int N, int Days, unsigned Seed) {
    std::mt19937 Random(Seed);
    const QString Alts[] = {QStringLiteral("ETH"), QStringLiteral("LTC"), QStringLiteral("XRP"),
                            QStringLiteral("ADA")};
    const TDateTime Start = EncodeDateTime(QDate(2019, 1, 1));
    const QString BTC = QStringLiteral("BTC");
    for (int I = 0; I < N; ++I) {
        auto T = std::make_unique<TTradeData>();
        T->Init();
        // Whole seconds, as exchanges give them.
        const double Seconds =
            std::floor((static_cast<double>(I) + Random() % 1000 / 1000.0) * Days * 86400.0 / N);
        T->Date = Start + Seconds / 86400.0;
        T->Exchange = QStringLiteral("Binance");
        const int Kind = static_cast<int>(Random() % 20);
        const QString& Alt = Alts[Random() % 4];
        if (Kind < 3) {
            T->IsDeposit = T->IsBuyer = true;
            T->SymbolLeft = BTC;
            T->SymbolRight = FIATCurrency();
            T->Qty = 2;
        } else if (Kind < 10) {
            T->IsBuyer = true;
            T->SymbolLeft = Alt;
            T->SymbolRight = BTC;
            T->Qty = 1 + Random() % 50;
            T->Price = 0.001L * (1 + Random() % 90);
            T->CommissionSymbol = BTC;
            T->CommissionQty = 0.0001L;
        } else if (Kind < 16) {
            T->IsBuyer = false;
            T->SymbolLeft = Alt;
            T->SymbolRight = BTC;
            T->Qty = 1 + Random() % 20;
            T->Price = 0.001L * (1 + Random() % 90);
        } else if (Kind < 19) {
            T->IsBuyer = false;
            T->SymbolLeft = BTC;
            T->SymbolRight = FIATCurrency();
            T->Qty = 0.1L;
            T->Price = 3000 + Random() % 5000;
            T->CommissionSymbol = FIATCurrency();
            T->CommissionQty = 1.5L;
        } else {
            T->IsWithdrawal = true;
            T->IsBuyer = false;
            T->SymbolLeft = Alt;
            T->SymbolRight = FIATCurrency();
            T->Qty = 0.5L;
        }
        Ledger.AddTrade(std::move(T), false);
    }
}
