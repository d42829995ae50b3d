#pragma once

#include "core/CoinStatus.h"

#include <QString>
#include <QStringList>
#include <vector>

inline const QString NoPriceText = QStringLiteral("no price");
// The figure a coin card shows: currency 0 the FIAT currency, 1 BTC; kind 0 change, 1 value, 2 total value.
// A held coin without a price shows NoPriceText.
QString CoinFigureText(const TCoinStatus& S, int Currency, int Kind, const QString& FiatSymbol);
// Held coins without a price in the currency (0 FIAT, 1 BTC): the totals leave them out.
int CoinsWithoutPrice(const TFundsList& Funds, int Currency);
// Their symbols, sorted, for a tooltip.
QStringList CoinsWithoutPriceNames(const TFundsList& Funds, int Currency);
// "12345.67 €", then " (2 coins without a price)" when the total leaves some out.
QString TotalValueText(TExtended Value, int Decimals, const QString& Sign, int WithoutPrice);
// Cards are green while the selected change is 0 or more.
bool CoinIsRising(const TCoinStatus& S, int Currency);
// Whether a coin gets a card: held, visible, and not hidden as a small value. A holding below 0 (history
// that is missing) always gets one.
bool CoinCardShown(const TCoinStatus& S, bool HideSmall);
// > 0 when B is worth more than A in FIAT (B goes first); values closer than 0.005 compare equal.
int CoinListCompare(const TCoinStatus& A, const TCoinStatus& B);

struct TPieSlice {
    QString Label;
    TExtended Value;
    bool Priced = true; // false: a held coin nobody could price, of no size, named in the legend
};
// Slices above 1 % of the total each, the rest pooled into "Other"; then each held coin without a FIAT
// price, so that the legend names it instead of leaving it out. No priced slice below a total of 1.
std::vector<TPieSlice> AllocationSlices(const TFundsList& Funds, TExtended TotalFIATValue);
