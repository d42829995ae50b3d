#include "portfolio/ValueSeries.h"

#include "runtime/BackgroundWork.h"
#include "util/LocaleFormats.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <unordered_map>

namespace {

constexpr std::int64_t kMinuteMs = 60000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
constexpr std::int64_t kDayMs = 24 * kHourMs;

std::int64_t UnitMs(TGraphMode Mode) {
    return Mode == TGraphMode::Minute ? kMinuteMs : Mode == TGraphMode::Hour ? kHourMs : kDayMs;
}

} // namespace

TGraphParams CalcGraphParams(int ChartMode, TDateTime StartDate, const QDateTime& Now) {
    TGraphParams P;
    TDateTime Period = 0;
    switch (ChartMode) {
    case 0:
        Period = DateTimeFromQDateTime(Now.addSecs(-3600));
        break;
    case 1:
        Period = DateTimeFromQDateTime(Now.addSecs(-24 * 3600));
        break;
    case 2:
        Period = DateTimeFromQDateTime(Now.addSecs(-168 * 3600));
        break;
    case 3:
        Period = DateTimeFromQDateTime(Now.addMonths(-1));
        break;
    case 4:
        Period = DateTimeFromQDateTime(Now.addMonths(-12));
        break;
    default:
        Period = 0;
        break;
    }
    if (StartDate < Period)
        StartDate = Period;
    const TDateTime NowValue = DateTimeFromQDateTime(Now);
    const std::int64_t DiffMs = std::llabs(std::llround((NowValue - StartDate) * kDayMs));
    const std::int64_t Days = DiffMs / kDayMs;
    if (Days >= 60) {
        P.Mode = TGraphMode::Day;
        P.Fmt = ShortDateFormat();
        P.Limit = static_cast<int>(std::min<std::int64_t>(Days, 1 << 30));
    } else if (Days >= 2) {
        P.Mode = TGraphMode::Hour;
        P.Fmt = QStringLiteral("dd HH:mm");
        P.Limit = static_cast<int>(DiffMs / kHourMs);
    } else if (DiffMs / kHourMs < 48) {
        P.Mode = TGraphMode::Minute;
        P.Fmt = QStringLiteral("HH:mm");
        P.Limit = static_cast<int>(DiffMs / kMinuteMs);
    } else {
        P.Mode = TGraphMode::Hour;
        P.Fmt = QStringLiteral("dd HH:mm");
        P.Limit = static_cast<int>(DiffMs / kHourMs);
    }
    P.IncVal = static_cast<double>(UnitMs(P.Mode)) / kDayMs;
    P.Limit = std::min(P.Limit, 2000);
    if (P.Limit > 168) {
        P.Aggr = P.Limit / 168;
        if (P.Aggr > 1)
            P.Limit /= P.Aggr;
    }
    P.StartDate = NowValue - static_cast<double>(P.Limit) * P.Aggr * P.IncVal;
    return P;
}

TQtyList BuildQtySeries(const TLedger& Ledger, const TGraphParams& Params) {
    TQtyList List;
    std::unordered_map<QString, size_t, TTextHash> Index;
    const size_t Points = static_cast<size_t>(Params.Limit) + 1;
    auto Adjust = [&](const QString& Sym, size_t I, TExtended Q) {
        if (Sym.isEmpty())
            return;
        auto [It, New] = Index.try_emplace(Sym, List.size());
        if (New)
            List.emplace_back(Sym, TResAr(Points, 0));
        List[It->second].second[I] += Q;
    };
    const TTradeList& Trades = Ledger.TradesList;
    const int Count = Trades.Count();
    int P = 0;
    TDateTime T = Params.StartDate;
    for (size_t I = 0; I < Points; ++I) {
        if (I > 0)
            for (auto& [Sym, Qty] : List)
                Qty[I] = Qty[I - 1];
        for (; P < Count; ++P) {
            const TTradeData& E = *Trades[P];
            if (E.Date > T)
                break;
            if (E.IsBuyer) {
                Adjust(E.SymbolLeft, I, E.Qty);
                if (!E.IsDeposit)
                    Adjust(E.SymbolRight, I, -(E.Qty * E.Price));
            } else {
                Adjust(E.SymbolLeft, I, -E.Qty);
                if (!E.IsWithdrawal)
                    Adjust(E.SymbolRight, I, E.Qty * E.Price);
            }
            if (E.CommissionQty > 0)
                Adjust(E.GetCommissionSymbol(), I, -E.CommissionQty);
        }
        T += Params.Aggr * Params.IncVal;
    }
    return List;
}

void AddToTotals(TResAr& Totals, const TResAr& Quantities, const TResAr& Closes) {
    const size_t N = Totals.size();
    for (size_t K = 0; K < N; ++K) {
        const size_t Point = N - 1 - K;
        const TExtended Qty = Point < Quantities.size() ? Quantities[Point] : 0;
        const TExtended Close = K < Closes.size() ? Closes[Closes.size() - 1 - K] : 0;
        if (Close > 0)
            Totals[Point] += Qty * Close;
        else if (std::abs(Qty) > 0.00000001L)
            Totals[Point] = std::numeric_limits<TExtended>::quiet_NaN(); // held, but no price that day
    }
}

TValueSeries::TValueSeries(TLedger& Ledger, TBackgroundWork& Work, TPriceService& Prices,
                           TValueSeriesView& View)
    : fLedger(Ledger), fWork(Work), fPrices(Prices), fView(View) {}

void TValueSeries::UpdateHistoValues(int ChartMode) {
    if (fLedger.TradesList.IsEmpty()) {
        fView.SeriesNoData();
        return;
    }
    fView.SeriesStarted();
    const TGraphParams Params = CalcGraphParams(ChartMode, fLedger.TradesList[0]->Date, Now());
    struct TJob {
        TGraphParams Params;
        TQtyList Qty;
        TResAr TotalPrices, TotalBTCPrices;
        QString Fiat;
    };
    auto Job = std::make_shared<TJob>();
    Job->Params = Params;
    Job->Qty = BuildQtySeries(fLedger, Params);
    Job->TotalPrices.assign(static_cast<size_t>(Params.Limit) + 1, 0);
    Job->TotalBTCPrices.assign(static_cast<size_t>(Params.Limit) + 1, 0);
    Job->Fiat = FIATCurrency();
    fWork.IncUpdateCount();
    fWork.Start([this, Job] {
        try {
            TRESTConnection Connection(fWork.CancelFlag());
            bool First = true;
            for (const auto& [Sym, Qty] : Job->Qty) {
                if (fWork.IsClosing())
                    break;
                if (!First)
                    fWork.SleepMs(CoinPauseMs);
                First = false;
                TResAr Prices, BTCPrices;
                const int Mode = static_cast<int>(Job->Params.Mode);
                fPrices.GetHistoSeries(Connection, Sym, Prices, Job->Params.Aggr, Job->Params.Limit, Mode,
                                       Job->Fiat);
                fPrices.GetHistoSeries(Connection, Sym, BTCPrices, Job->Params.Aggr, Job->Params.Limit, Mode,
                                       QStringLiteral("BTC"));
                fWork.RunOnUiThread([&, Sym = Sym] {
                    if (TCoinStatus* Coin = fLedger.FundsList.Find(Sym)) {
                        if (!Prices.empty() && Prices.front() != 0)
                            Coin->ChangeFIAT = Prices.back() * 100 / Prices.front() - 100;
                        if (!BTCPrices.empty() && BTCPrices.front() != 0)
                            Coin->ChangeBTC = BTCPrices.back() * 100 / BTCPrices.front() - 100;
                    }
                });
                AddToTotals(Job->TotalPrices, Qty, Prices);
                AddToTotals(Job->TotalBTCPrices, Qty, BTCPrices);
            }
        } catch (...) {
            // No HTTP client: the chart is drawn with what was summed.
        }
        const bool Delivered = fWork.RunOnUiThread([this, Job] {
            fWork.DecUpdateCount();
            if (fWork.IsClosing())
                return;
            fView.CoinValuesChanged();
            if (fView.CoinSelected())
                fView.CoinSeriesDue();
            else
                fView.SeriesReady(QString(), Job->Params, Job->TotalBTCPrices, Job->TotalPrices);
        });
        if (!Delivered)
            fWork.DecUpdateCount();
    });
}

void TValueSeries::UpdateHistoValueSym(const QString& Sym, int ChartMode) {
    fView.SeriesStarted();
    const TGraphParams Params = CalcGraphParams(ChartMode, 0, Now());
    const QString Fiat = FIATCurrency();
    fWork.IncUpdateCount();
    fWork.Start([this, Sym, Params, Fiat] {
        TResAr Prices, BTCPrices;
        try {
            TRESTConnection Connection(fWork.CancelFlag());
            const int Mode = static_cast<int>(Params.Mode);
            fPrices.GetHistoSeries(Connection, Sym, Prices, Params.Aggr, Params.Limit, Mode, Fiat);
            if (Sym != QStringLiteral("BTC"))
                fPrices.GetHistoSeries(Connection, Sym, BTCPrices, Params.Aggr, Params.Limit, Mode,
                                       QStringLiteral("BTC"));
        } catch (...) {
        }
        const bool Delivered = fWork.RunOnUiThread([&] {
            fWork.DecUpdateCount();
            if (!fWork.IsClosing() && fView.CoinSelected())
                fView.SeriesReady(Sym, Params, BTCPrices, Prices);
        });
        if (!Delivered)
            fWork.DecUpdateCount();
    });
}
