#pragma once

#include "net/ExchangeRegistry.h"
#include "settings/SecretStore.h"
#include "util/DateConversion.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <array>
#include <stdexcept>
#include <vector>

inline const QString ConfigFileName = QStringLiteral("config.xml");

struct TExchangeSettings {
    QString Pairs, APIKey, SecretKey, ExtraField1, ExtraField2, Passphrase;
    bool Enabled = true;
    QString BaseURL; // empty: the service's real host
    TExchangeAPI API = TExchangeAPI::Current;
};

// Everything config.xml holds, as plain data: the window and the command line share it.
// What a new config.xml starts from.
inline const QString ConfigFileHeader = QStringLiteral("<xml>\r<config>\r</config>\r</xml>");

inline const QString PublicPriceSourceName = QStringLiteral("public");
inline const QString PaidPriceSourceName = QStringLiteral("cryptocompare");

// Where the secrets (exchange keys, secrets, pass phrases, the price-service key) are: encrypted in
// config.xml, in the desktop keyring, or in a keyring that does not answer now ("unavailable": the
// secrets read as empty and are neither written nor cleared).
enum class TSecretPlace { ConfigFile, Keyring, Unavailable };

struct TSettings {
    QRect Window; // when maximised, the size it returns to
    bool Maximized = false;
    int Page = 0; // the page shown last, in the menu's page order
    // Stored widths of the deposits (5), withdrawals (4) and trades (7) grid columns.
    std::array<std::vector<int>, 3> ColumnWidths{std::vector<int>(5, 100), std::vector<int>(4, 100),
                                                 std::vector<int>(7, 100)};
    std::array<TExchangeSettings, ExchangeCount> Exchanges;
    QString FIAT;
    int CoinValueSym = 0;
    int CoinValueMode = 0;
    int ChartMode = 1;
    bool HideSmallValues = true;
    int ExportMode = 0;
    int ExportTimeMode = 0;
    int TaxFreeMonths = 12;
    TDateTime FromDate = 0;
    TDateTime ToDate = 0;
    QString DefaultFileName;
    int Order = 0;
    bool Transfers = true;  // moves between the user's own exchanges keep their lots
    int Lots = 0;           // 0 one pool of lots, 1 each exchange's own
    bool NoTaxFree = false; // every gain is taxable
    QString ExemptBelow;    // the yearly summary's limit as typed; empty: none
    bool OpenFile = true;
    bool DoLog = false;
    QString PriceServiceURL;
    QString PriceServiceAPIKey;
    // "public" (key-less market data and reference rates) or "cryptocompare" (the price service).
    QString PriceSource = PublicPriceSourceName;
    bool PriceSourceStored = false; // false: chosen at this start, not yet in the file
    QString MarketDataURL;          // empty: the real hosts
    QString FXRatesURL;
    QString FallbackMarketDataURL;
    TSecretPlace SecretPlace = TSecretPlace::ConfigFile; // where the secrets were read from
};

// How the secrets of a write are stored: Keyring, when given, is the desktop keyring; ReadPlace is
// where the settings being written had their secrets from. Without a keyring, secrets stay in
// config.xml as before (and a file that records the keyring gets none).
struct TSecretAccess {
    TSecretStore* Keyring = nullptr;
    TSecretPlace ReadPlace = TSecretPlace::ConfigFile;
};

inline const std::array<QString, 3> GridSectionNames = {
    QStringLiteral("DepositsGrid"), QStringLiteral("WithdrawGrid"), QStringLiteral("TradesGrid")};

// Puts stored settings into an exchange's settings object (texts and the enabled flag); Modified is
// left to the caller.
void ApplyExchangeSettings(const TExchangeSettings& Stored, TExchangeData& Exchange);

// The defaults of a first start, given the window's current rectangle and the system currency sign.
TSettings DefaultSettings(const QRect& Window, const QString& SystemCurrencySign);
QString DefaultFIATFromSign(const QString& Sign);
// Keys missing from the file keep the value they have in Defaults. A stored window rectangle that
// does not lie within Display is dropped (Defaults.Window kept).
// A file that records the keyring takes its secrets from Keyring (Unavailable without an answer).
TSettings ReadSettings(const QString& FileName, const TSettings& Defaults, const QRect& Display,
                       TSecretStore* Keyring = nullptr);
// Throws std::runtime_error when the file cannot be written. Re-reads the file first, so elements
// this program does not know survive.
// Secrets go to the keyring when the file records it or when one answers now: the secrets still in
// config.xml are then moved there first and removed from the file. A secret the keyring does not take
// costs nothing else: the file is written with every other setting (and keeps what it held of that
// secret), then std::runtime_error names the secrets that were not saved. The same for the two below.
// Returns where the secrets are now.
TSecretPlace WriteSettings(const QString& FileName, const TSettings& S, TSecretStore* Keyring = nullptr);
// Only the element of one exchange, or only the price service's address and key, every other setting
// left as it is in the file (the command line changes one thing at a time).
void WriteExchangeSettings(const QString& FileName, int Index, const TExchangeSettings& E,
                           const TSecretAccess& Secrets = {});
// The source of a user who never chose one: the price service when its key or address is set.
QString FirstPriceSource(const TSettings& S);
// The price settings of S only: source, addresses, key.
void WritePriceSettings(const QString& FileName, const TSettings& S, const TSecretAccess& Secrets = {});
// Every setting as stored, without checking the window rectangle against a display.
TSettings ReadStoredSettings(const QString& FileName, TSecretStore* Keyring = nullptr);
// The secrets still in config.xml moved into Keyring when it answers (nothing left in the file, the
// keyring recorded). Returns where the secrets are afterwards: Keyring, or ConfigFile when no keyring
// answers or it did not take them (the file then unchanged).
TSecretPlace MoveSecretsToKeyring(const QString& FileName, TSecretStore& Keyring);
// What the writes above throw when the keyring did not take some secrets (their entry names).
class TSecretsRefused : public std::runtime_error {
  public:
    TSecretsRefused(const QString& Text, QStringList RefusedEntries)
        : std::runtime_error(Text.toStdString()), Entries(std::move(RefusedEntries)) {}
    QStringList Entries;
};
// The user's answer to a refusal: those secrets of S kept encrypted in config.xml instead. They are read
// from there while the keyring does not hold them, and stay there until they change.
void KeepSecretsInConfigFile(const QString& FileName, const TSettings& S, const QStringList& Entries);
// The name of a secret's keyring entry: "<Exchange>/<Field>", "PriceService/APIKey".
QString SecretEntryName(int Exchange, const QString& Field);
// What the About page says of a place.
QString SecretPlaceText(TSecretPlace Place);
// What an exchange update records while the secrets are unavailable.
inline const QString SecretsUnavailableText = QStringLiteral(
    "Keyring: the exchange keys are in the desktop keyring, which does not answer; nothing was loaded");

// Both corners inside Display, whose right and bottom edges are exclusive.
bool WindowFitsDisplay(const QRect& Window, const QRect& Display);
// The edit's text as the number of tax-free months: 12 when it is not an integer.
int TaxFreeMonthsFromText(const QString& Text);
