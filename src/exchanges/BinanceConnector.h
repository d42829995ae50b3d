#pragma once

#include "exchanges/MovementWindows.h"
#include "exchanges/RequestToolkit.h"

#include <QElapsedTimer>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class TExchangeUpdater;
class TLoadContext;

// Starts a load of the user's Binance trades, pair by pair, from the trade after the newest one in the
// ledger, page by page.
void LoadBinanceTrades(TExchangeUpdater& Updater);

inline constexpr int BinancePageLimit = 1000;

// A request with the X-MBX-APIKEY header; its "signature": hex HMAC-SHA256 of the query with the secret.
void PrepareBinanceRequest(TRESTConnection& C, const QString& Resource, const TExchangeCredentials& Binance);
void SignBinanceQuery(TRESTConnection& C, const QString& Query, const TExchangeCredentials& Binance);
// The exchange's clock, in ms: requests are signed with its time, not ours.
QString GetBinanceServerTime(TRESTConnection& C, const TExchangeCredentials& Binance);

// The server's clock, read once per load and carried forward on a monotonic timer, so that requests
// fall inside the server's time window whatever the local clock says.
class TBinanceClock {
  public:
    TBinanceClock(TRESTConnection& C, const TExchangeCredentials& Credentials);
    QString Now() const { return QString::number(NowMs()); }
    qint64 NowMs() const { return fServerTime + fSince.elapsed(); }

  private:
    qint64 fServerTime = 0;
    QElapsedTimer fSince;
};

// One signed request of Resource with the Extra parameters, then the window's (when it has an end) and
// the timestamp; the answer, or nothing after a recorded error. Paced by the endpoint's limit.
std::optional<TJson> GetBinanceSigned(TLoadContext& Load, TRESTConnection& C, const TBinanceClock& Clock,
                                      const QString& Resource,
                                      const std::vector<std::pair<QString, QString>>& Extra,
                                      const TTimeWindow& Window = {}, THttpMethod Method = THttpMethod::Get);
// Each window's rows of answers {"rows": [...], "total": n}, paged by "current" from 1 and "size";
// Item gets each row. False when the load ended.
bool ForEachBinanceRowsPage(TLoadContext& Load, TRESTConnection& C, const TBinanceClock& Clock,
                            const QString& Resource, const std::vector<std::pair<QString, QString>>& Extra,
                            const std::vector<TTimeWindow>& Windows,
                            const std::function<bool(const TJson&)>& Item);
// What the account holds: spot (free and locked), funding, and Simple Earn's flexible and locked
// positions.
void AskBinanceBalances(TLoadContext& Load);

// The account's deposits, withdrawals, Simple Earn rewards, Convert trades and small-balance
// conversions since their since points, within one load (after the trades).
void LoadBinanceMovements(TLoadContext& Load, TRESTConnection& C, const TBinanceClock& Clock);
