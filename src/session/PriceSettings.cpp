#include "session/PriceSettings.h"

#include "market/PriceService.h"
#include "net/ServiceURLs.h"
#include "settings/SettingsSchema.h"

void ApplyPriceSettings(TPriceService& Prices, const TSettings& S) {
    if (!S.PriceServiceURL.isEmpty())
        ServiceURLs().PriceService = S.PriceServiceURL;
    if (!S.MarketDataURL.isEmpty())
        ServiceURLs().MarketData = S.MarketDataURL;
    if (!S.FallbackMarketDataURL.isEmpty())
        ServiceURLs().FallbackMarketData = S.FallbackMarketDataURL;
    if (!S.FXRatesURL.isEmpty())
        ServiceURLs().FXRates = S.FXRatesURL;
    Prices.SetAPIKey(S.PriceServiceAPIKey);
    Prices.SetSource(S.PriceSource == PaidPriceSourceName ? TPriceSourceKind::PaidService
                                                          : TPriceSourceKind::Public);
}
