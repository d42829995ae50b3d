#include "exchanges/Connectors.h"

#include "exchanges/BinanceConnector.h"
#include "exchanges/KrakenConnector.h"
#include "exchanges/MoreConnectors.h"

std::array<TExchangeRefreshProc, ExchangeCount> ExchangeLoaders(TExchangeUpdater& Updater) {
    std::array<TExchangeRefreshProc, ExchangeCount> Procs;
    TExchangeUpdater* U = &Updater;
    Procs[exBinance] = [U] { LoadBinanceTrades(*U); };
    Procs[exGDAX] = [U] { LoadGdaxTrades(*U); };
    Procs[exBitstamp] = [U] { LoadBitstampTrades(*U); };
    Procs[exPoloniex] = [U] { LoadPoloniexTrades(*U); };
    Procs[exKraken] = [U] { LoadKrakenTrades(*U); };
    Procs[exBittrex] = [U] { LoadBittrexTrades(*U); };
    Procs[exCEX] = [U] { LoadCexTrades(*U); };
    Procs[exKuCoin] = [U] { LoadKuCoinTrades(*U); };
    Procs[exBitfinex] = [U] { LoadBitfinexTrades(*U); };
    return Procs;
}
