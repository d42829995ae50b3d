#pragma once

#include "net/RESTConnection.h"
#include "reports/GainsEngine.h"

#include <QString>
#include <functional>

class TPriceService;

struct TPrefetchSummary {
    int Days = 0;     // days whose closes were missing from the store
    int Requests = 0; // series requests made for them
};

// Before a report pass: fetches into the price store the daily closes the pass will look up and the store
// lacks, a few series requests per symbol instead of one request per entry; with the public sources, looks
// up every day the pass will need once. Nothing for the price service without a store.
// With Pump, the requests run on a thread of their own while Pump keeps the window responsive and Status
// shows "Fetching prices: 120 of 340 days" (an empty text at the end); without, on this thread.
TPrefetchSummary PrefetchReportPrices(const TLedger& Ledger, TPriceService& Prices,
                                      const TReportParams& Params, const std::function<void()>& Pump,
                                      const std::function<void(const QString&)>& Status,
                                      const TCancelFlag& Cancel);
