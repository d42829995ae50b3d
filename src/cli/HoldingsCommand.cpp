#include "cli/Cli.h"
#include "core/ExchangeHoldings.h"
#include "market/PriceService.h"

#include <algorithm>

int TCli::Holdings(const QStringList& Args) {
    const TArgs A = ParseArgs(Args, {}, {QStringLiteral("--value"), QStringLiteral("--by-exchange")});
    if (Help(A, "holdings [--value | --by-exchange]\n"
                "Prints the stored holdings, sorted by symbol. --value adds today's price in the FIAT\n"
                "currency and each holding's value in it and in BTC, then a line of totals; a price that\n"
                "could not be had leaves its cells empty, is named, and makes the exit status 2.\n"
                "--by-exchange prints what the entries of each exchange add up to.\n"
                "A coin below 0 on an exchange (history that is missing) is named on standard error and\n"
                "makes the exit status 2.\n"))
        return 0;
    NoWords(A, "holdings");
    SayWhenWindowOpen();
    const bool Value = A.Has(QStringLiteral("--value"));
    if (Value && A.Has(QStringLiteral("--by-exchange")))
        throw TCliError(QStringLiteral("--value and --by-exchange exclude each other"));
    if (Value)
        LoadSettings();
    LoadLedger();
    const std::vector<TExchangeHolding> ByExchange = HoldingsByExchange(fLedger);
    // History that is missing is said whatever the form of the holdings.
    const QStringList Gaps = MissingHistoryTexts(ByExchange);
    const auto SayGaps = [&](int Status) {
        for (const QString& Gap : Gaps)
            fErr << Gap << '\n';
        return Gaps.isEmpty() ? Status : std::max(Status, 2);
    };
    if (A.Has(QStringLiteral("--by-exchange"))) {
        fOut << "Exchange;Symbol;Qty\n";
        for (const TExchangeHolding& H : ByExchange)
            fOut << CsvText(H.Exchange) << ';' << CsvText(H.Symbol) << ';' << CliNumber(H.Qty) << '\n';
        return SayGaps(0);
    }
    std::vector<const TCoinStatus*> Coins;
    for (const auto& C : fLedger.FundsList)
        Coins.push_back(C.get());
    std::sort(Coins.begin(), Coins.end(),
              [](const TCoinStatus* X, const TCoinStatus* Y) { return X->Sym < Y->Sym; });
    if (!Value) {
        fOut << "Symbol;Qty\n";
        for (const TCoinStatus* C : Coins)
            fOut << CsvText(C->Sym) << ';' << CliNumber(C->Qty) << '\n';
        return SayGaps(0);
    }
    TPriceService& Prices = fSession.Prices();
    TRESTConnection Connection;
    Prices.PreparePriceRequest(Connection, QStringLiteral("data/price"));
    fOut << "Symbol;Qty;PriceFIAT;ValueFIAT;ValueBTC\n";
    TExtended TotalFIAT = 0, TotalBTC = 0;
    QStringList Unpriced;
    for (const TCoinStatus* C : Coins) {
        TExtended PriceFIAT = 0, PriceBTC = 0;
        if (C->Qty != 0)
            Prices.GetCurrentPrices(Connection, C->Sym, PriceFIAT, PriceBTC);
        // A price nobody could give is an empty cell, never a 0, and the totals leave the coin out.
        if (C->Qty != 0 && (PriceFIAT <= 0 || PriceBTC <= 0))
            Unpriced << C->Sym;
        fOut << CsvText(C->Sym) << ';' << CliNumber(C->Qty) << ';'
             << (PriceFIAT > 0 ? CliNumber(PriceFIAT) : QString()) << ';'
             << (PriceFIAT > 0 ? CliFixed(C->Qty * PriceFIAT, 2) : QString()) << ';'
             << (PriceBTC > 0 ? CliFixed(C->Qty * PriceBTC, 8) : QString()) << '\n';
        if (PriceFIAT > 0)
            TotalFIAT += C->Qty * PriceFIAT;
        if (PriceBTC > 0)
            TotalBTC += C->Qty * PriceBTC;
    }
    fOut << "Total;;;" << CliFixed(TotalFIAT, 2) << ';' << CliFixed(TotalBTC, 8) << '\n';
    if (Unpriced.isEmpty())
        return SayGaps(0);
    fErr << "No current price for " << Unpriced.join(QStringLiteral(", ")) << "; the totals leave "
         << (Unpriced.size() == 1 ? "it" : "them") << " out\n";
    return SayGaps(2);
}
