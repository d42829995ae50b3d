#pragma once

#include <QString>

// Exchanges that write coins their own way, and their pairs.

// Bitfinex's three-letter codes as everyone else writes them: UST is Tether (USDT), UDC is USDC,
// DSH is DASH, IOT is IOTA; other codes as they are.
QString BitfinexCurrency(const QString& Code);
// "tBTCUST", "BTCUSD", "BTC/USD", "tTESTBTC:TESTUSD" into the common codes of base and quote; false
// when it is not a pair.
bool SplitBitfinexPair(const QString& Pair, QString& Base, QString& Quote);

// Kraken's own codes: the older assets carry an X (crypto) or Z (fiat) in front, and Kraken writes
// XBT for bitcoin and XDG for dogecoin. "XXBT" and "XBT" are BTC, "ZEUR" is EUR.
QString KrakenAsset(QString Code);
// Kraken's ledger assets also name where a coin sits: "DOT.S" staked, "USDC.M" in an earn program,
// "ETH2.S" staked ether, "USDT.F" in automatic rewards; all are the coin itself.
QString KrakenLedgerAsset(const QString& Asset);

// What a row of Kraken's ledger (the API's and the ledgers.csv export's alike) is, by its type and
// subtype, and whether its amount came in.
enum class TKrakenLedgerRow {
    Trade,   // a trade's leg: the trades themselves are read from the orders or trades.csv
    OwnMove, // between the user's own Kraken wallets (spot, staking, earn, futures)
    Leg,     // one side of a purchase or conversion, paired with the other by its refid
    Deposit, // a deposit, or coins credited by a transfer (an airdrop or a fork)
    Reward,  // staking, earn or dividend rewards
    Withdrawal,
    Unknown
};
TKrakenLedgerRow KrakenLedgerRowKind(const QString& Type, const QString& Subtype, bool CameIn);

// A coin as an exchange's API names it, in the common code every reader and connector uses: Kraken's
// and Bitfinex's tables; other exchanges' codes as they are.
QString CommonCoinCode(const QString& Exchange, const QString& Code);
// Whether the exchange has such a table.
bool HasOwnCoinCodes(const QString& Exchange);
