#include "cli/Cli.h"

#include "util/FileIO.h"

#include <QDir>

int TCli::PriceService(const QStringList& Args) {
    const TArgs A = ParseArgs(
        Args, {QStringLiteral("--url"), QStringLiteral("--api-key-file"), QStringLiteral("--source")}, {});
    if (Help(A, "price-service [--source public|cryptocompare] [--url URL] [--api-key-file F|-]\n"
                "Sets or shows where prices come from: the public market data and reference rates, which\n"
                "need no key, or the price service with its address and API key.\n"))
        return 0;
    NoWords(A, "price-service");
    TSettings S = ReadStoredSettings(ConfigPath(), &Keyring());
    if (A.Values.empty()) {
        fOut << "Source: " << S.PriceSource << '\n'
             << "URL: "
             << (S.PriceServiceURL.isEmpty() ? TServiceURLs::DefaultPriceServiceURL() : S.PriceServiceURL)
             << '\n'
             << "API key: " << (S.PriceServiceAPIKey.isEmpty() ? "(not set)" : "****") << '\n';
        return 0;
    }
    const QString Source = A.Value(QStringLiteral("--source"));
    if (A.Has(QStringLiteral("--source")) && Source != PublicPriceSourceName && Source != PaidPriceSourceName)
        throw TCliError(QStringLiteral("--source must be public or cryptocompare"));
    TakeLock();
    S = ReadStoredSettings(ConfigPath(), &Keyring());
    if (A.Has(QStringLiteral("--api-key-file")))
        RefuseSecretsWhenUnavailable(S);
    if (A.Has(QStringLiteral("--source")))
        S.PriceSource = Source;
    if (A.Has(QStringLiteral("--url")))
        S.PriceServiceURL = A.Value(QStringLiteral("--url")).trimmed();
    if (A.Has(QStringLiteral("--api-key-file")))
        S.PriceServiceAPIKey = ReadSecret(A.Value(QStringLiteral("--api-key-file")));
    if (!S.PriceSourceStored && !A.Has(QStringLiteral("--source")))
        S.PriceSource = FirstPriceSource(S); // a key or address set now counts as that user's choice
    MakePrivateFolder(fDataPath);
    WritePriceSettings(ConfigPath(), S, {&Keyring(), S.SecretPlace});
    fOut << "Price service saved\n";
    return 0;
}
