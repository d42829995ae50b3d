#include "portfolio/Summary.h"

#include "util/NumberFormat.h"

#include <cmath>

QString CoinFigureText(const TCoinStatus& S, int Currency, int Kind, const QString& FiatSymbol) {
    const bool Btc = Currency == 1;
    switch (Kind) {
    case 0: {
        const TExtended Change = Btc ? S.ChangeBTC : S.ChangeFIAT;
        return Change != 0 ? FormatNumber(2, true, Change) + QStringLiteral(" %") : QString();
    }
    case 1:
    case 2: {
        const TExtended Price = Btc ? S.PriceBTC : S.PriceFIAT;
        // A coin nobody could price is said to have none, not shown as worth 0.
        if (Price <= 0)
            return S.Qty != 0 ? NoPriceText : QString();
        const TExtended Value = Kind == 1 ? Price : S.Qty * Price;
        return Btc ? FormatNumber(8, false, Value) + u' ' + BitcoinSign
                   : FormatNumber(2, false, Value) + u' ' + FiatSymbol;
    }
    default:
        return {};
    }
}

QStringList CoinsWithoutPriceNames(const TFundsList& Funds, int Currency) {
    QStringList Names;
    for (const auto& Coin : Funds)
        if (std::abs(Coin->Qty) > 0.00000001L && (Currency == 1 ? Coin->PriceBTC : Coin->PriceFIAT) <= 0)
            Names << Coin->Sym;
    Names.sort();
    return Names;
}

int CoinsWithoutPrice(const TFundsList& Funds, int Currency) {
    return static_cast<int>(CoinsWithoutPriceNames(Funds, Currency).size());
}

QString TotalValueText(TExtended Value, int Decimals, const QString& Sign, int WithoutPrice) {
    QString Text = FormatFixed(Value, Decimals) + u' ' + Sign;
    if (WithoutPrice == 1)
        Text += QStringLiteral(" (1 coin without a price)");
    else if (WithoutPrice > 1)
        Text += QStringLiteral(" (%1 coins without a price)").arg(WithoutPrice);
    return Text;
}

bool CoinIsRising(const TCoinStatus& S, int Currency) {
    return (Currency == 1 ? S.ChangeBTC : S.ChangeFIAT) >= 0;
}

bool CoinCardShown(const TCoinStatus& S, bool HideSmall) {
    if (S.Qty < -0.00000001L)
        return S.Visible;
    return S.Qty > 0.00000001L && S.Visible && !(HideSmall && S.IsSmallValue());
}

int CoinListCompare(const TCoinStatus& A, const TCoinStatus& B) {
    return static_cast<int>(std::llround((B.Qty * B.PriceFIAT - A.Qty * A.PriceFIAT) * 100));
}

std::vector<TPieSlice> AllocationSlices(const TFundsList& Funds, TExtended TotalFIATValue) {
    std::vector<TPieSlice> Slices;
    if (TotalFIATValue >= 1) {
        TExtended Other = 0;
        for (const auto& Coin : Funds) {
            const TExtended V = Coin->TotalPriceFIAT();
            if (V * 100 / TotalFIATValue > 1)
                Slices.push_back({Coin->Sym, V});
            else
                Other += V;
        }
        if (Other > 0)
            Slices.push_back({QStringLiteral("Other"), Other});
    }
    for (const QString& Sym : CoinsWithoutPriceNames(Funds, 0))
        Slices.push_back({Sym, 0, false});
    return Slices;
}
