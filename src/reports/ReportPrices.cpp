#include "reports/ReportPrices.h"

#include "market/PriceService.h"

#include <atomic>
#include <chrono>
#include <thread>

TPrefetchSummary PrefetchReportPrices(const TLedger& Ledger, TPriceService& Prices,
                                      const TReportParams& Params, const std::function<void()>& Pump,
                                      const std::function<void(const QString&)>& Status,
                                      const TCancelFlag& Cancel) {
    TPrefetchSummary Summary;
    const bool Public = Prices.Source() == TPriceSourceKind::Public;
    if (!Prices.Store() && !Public)
        return Summary;
    TDaysBySymbol Needed;
    ForEachPriceLookup(Ledger, Params, [&](const QString& Sym, std::int64_t MomentMs) {
        Needed[Sym].insert(THistoPriceStore::UtcDay(MomentMs / 1000));
    });
    std::atomic<int> Done{0};
    std::atomic<int> Total{0};
    std::atomic<bool> Finished{false};
    // Opening the store checks the whole file, so it happens here too, away from the window.
    auto Fetch = [&] {
        try {
            TRESTConnection Connection(Cancel);
            const auto CountDays = [](const TDaysBySymbol& Days) {
                int Count = 0;
                for (const auto& Entry : Days)
                    Count += static_cast<int>(Entry.second.size());
                return Count;
            };
            const auto Progress = [&](int DaysDone) { Done = DaysDone; };
            if (Public) {
                // The public sources fetch a pair's whole history at its first look-up: each day once,
                // here, and the pass finds them all.
                Total = CountDays(Needed);
                Prices.PrefetchPublicCloses(Connection, Needed, Progress);
            } else {
                const TDaysBySymbol Missing = Prices.MissingDailyCloses(Needed);
                Total = CountDays(Missing);
                Summary.Requests = Prices.PrefetchDailyCloses(Connection, Missing, Progress);
            }
        } catch (const std::exception&) {
            // Whatever is missing is then asked for entry by entry.
        }
        Finished = true;
    };
    if (!Pump) {
        Fetch();
    } else {
        // Joined on every way out, also when Pump throws.
        std::jthread Worker(Fetch);
        int Shown = -1;
        while (!Finished) {
            Pump();
            if (Status && Total > 0 && Done != Shown) {
                Shown = Done;
                Status(QStringLiteral("Fetching prices: %1 of %2 days").arg(Shown).arg(Total.load()));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Worker.join();
        if (Status && Shown >= 0)
            Status(QString());
    }
    Summary.Days = Total;
    return Summary;
}
