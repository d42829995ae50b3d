#include "exchanges/Connectors.h"

#include "exchanges/BinanceConnector.h"
#include "exchanges/BitfinexCurrentConnector.h"
#include "exchanges/BitfinexLegacyConnector.h"
#include "exchanges/BitstampConnector.h"
#include "exchanges/CexConnector.h"
#include "exchanges/CoinbaseConnector.h"
#include "exchanges/ExchangeUpdater.h"
#include "exchanges/GdaxConnector.h"
#include "exchanges/KrakenConnector.h"
#include "exchanges/KuCoinCurrentConnector.h"
#include "exchanges/KuCoinLegacyConnector.h"
#include "exchanges/PoloniexCurrentConnector.h"
#include "exchanges/PoloniexLegacyConnector.h"

namespace {
// The loader of the API the user chose for the exchange.
TExchangeRefreshProc ByAPI(TExchangeUpdater* U, int Index, void (*Current)(TExchangeUpdater&),
                           void (*Legacy)(TExchangeUpdater&)) {
    return [U, Index, Current, Legacy] {
        (U->Exchanges()[Index]->API() == TExchangeAPI::Legacy ? Legacy : Current)(*U);
    };
}
} // namespace

std::array<TExchangeRefreshProc, ExchangeCount> ExchangeLoaders(TExchangeUpdater& Updater) {
    std::array<TExchangeRefreshProc, ExchangeCount> Procs;
    TExchangeUpdater* U = &Updater;
    Procs[exBinance] = [U] { LoadBinanceTrades(*U); };
    Procs[exGDAX] = [U] { LoadGdaxTrades(*U); };
    Procs[exBitstamp] = ByAPI(U, exBitstamp, LoadBitstampTransactions, LoadBitstampTrades);
    Procs[exPoloniex] = ByAPI(U, exPoloniex, LoadPoloniexFills, LoadPoloniexTrades);
    Procs[exKraken] = [U] { LoadKrakenTrades(*U); };
    // Bittrex closed: its section has nothing to load.
    Procs[exBittrex] = [] {};
    Procs[exCEX] = [U] { LoadCexTrades(*U); };
    Procs[exKuCoin] = ByAPI(U, exKuCoin, LoadKuCoinFills, LoadKuCoinTrades);
    Procs[exBitfinex] = ByAPI(U, exBitfinex, LoadBitfinexFills, LoadBitfinexTrades);
    Procs[exCoinbase] = [U] { LoadCoinbaseTrades(*U); };
    return Procs;
}

TBalanceAsker BalanceAsker(int Exchange, TExchangeAPI API) {
    // The legacy APIs are asked for entries only: their balance requests are no longer documented.
    if (API == TExchangeAPI::Legacy && HasAPIChoice(Exchange))
        return nullptr;
    switch (Exchange) {
    case exBinance:
        return AskBinanceBalances;
    case exBitstamp:
        return AskBitstampBalances;
    case exPoloniex:
        return AskPoloniexBalances;
    case exKraken:
        return AskKrakenBalances;
    case exKuCoin:
        return AskKuCoinBalances;
    case exBitfinex:
        return AskBitfinexBalances;
    case exCoinbase:
        return AskCoinbaseBalances;
    case exGDAX:
        return AskGdaxBalances;
    default:
        return nullptr;
    }
}
