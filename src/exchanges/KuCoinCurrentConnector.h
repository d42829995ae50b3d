#pragma once

#include <QString>

class TExchangeUpdater;

// KuCoin's current API: its KC-API-SIGN of "timestamp + METHOD + path with query + body", and its
// KC-API-PASSPHRASE of the pass phrase: base64 of HMAC-SHA256 with the secret.
QString KuCoinSign(const QString& Text, const QString& Secret);
// KuCoin's high-frequency fills per pair, newest first, back to the newest fill the ledger holds.
void LoadKuCoinFills(TExchangeUpdater& Updater);
