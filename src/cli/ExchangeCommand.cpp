#include "cli/Cli.h"

#include "exchanges/BinancePairFinder.h"
#include "util/FileIO.h"

#include <QDir>

int TCli::Exchange(const QStringList& Args) {
    const TArgs A =
        ParseArgs(Args,
                  {QStringLiteral("--pairs"), QStringLiteral("--api-key"), QStringLiteral("--secret-file"),
                   QStringLiteral("--extra1"), QStringLiteral("--extra2-file"), QStringLiteral("--base-url"),
                   QStringLiteral("--api")},
                  {QStringLiteral("--enable"), QStringLiteral("--disable"), QStringLiteral("--find-pairs")});
    if (Help(A,
             "exchange NAME [--pairs P] [--api-key K] [--secret-file F|-] [--extra1 V] [--extra2-file F|-]\n"
             "         [--enable|--disable] [--base-url URL] [--api current|legacy]\n"
             "Configures one exchange in config.xml; secrets come from a file or standard input (-).\n"
             "--api chooses the API of Bitfinex, Bitstamp, KuCoin and Poloniex; --extra1 is the first extra\n"
             "field of the chosen API (KuCoin's current API: the passphrase).\n"
             "Without options it shows the exchange's settings, secrets masked.\n"
             "exchange Binance --find-pairs proposes the pairs to load: those of the coins the account holds "
             "or\n"
             "ever moved for which Binance reports trades of the account. It changes nothing; exit status 2\n"
             "when Binance could not be asked.\n"))
        return 0;
    if (A.Words.size() != 1)
        throw TCliError(QStringLiteral("exchange needs one exchange name"));
    const int Index = ExchangeIndex(A.Words[0]);
    if (A.Has(QStringLiteral("--enable")) && A.Has(QStringLiteral("--disable")))
        throw TCliError(QStringLiteral("--enable and --disable exclude each other"));
    const TExchangeInfo& Info = ExchangeInfos()[Index];
    if (A.Has(QStringLiteral("--api"))) {
        const QString Api = A.Value(QStringLiteral("--api"));
        if (Api != QStringLiteral("current") && Api != QStringLiteral("legacy"))
            throw TCliError(QStringLiteral("--api must be current or legacy"));
        if (!HasAPIChoice(Index))
            throw TCliError(QStringLiteral("%1 has one API only").arg(Info.Name));
    }
    if (A.Has(QStringLiteral("--find-pairs"))) {
        if (Index != exBinance)
            throw TCliError(
                QStringLiteral("--find-pairs is for Binance, whose trades are asked pair by pair"));
        if (A.Values.size() > 0 || A.Flags.size() > 1)
            throw TCliError(QStringLiteral("--find-pairs changes nothing and takes no other option"));
        return FindPairs();
    }
    const bool Changes = !A.Values.empty() || !A.Flags.isEmpty();
    if (Changes)
        TakeLock();
    TSettings S = ReadStoredSettings(ConfigPath(), &Keyring());
    TExchangeSettings& E = S.Exchanges[Index];
    if (A.Has(QStringLiteral("--api-key")) || A.Has(QStringLiteral("--secret-file")) ||
        A.Has(QStringLiteral("--extra1")) || A.Has(QStringLiteral("--extra2-file")))
        RefuseSecretsWhenUnavailable(S);
    if (!Changes) {
        auto Masked = [](const QString& V) {
            return V.isEmpty() ? QStringLiteral("(not set)") : QStringLiteral("****");
        };
        TExchangeData Data([] {}, Index);
        ApplyExchangeSettings(E, Data);
        const TExchangeForm Form = Data.Form();
        fOut << "Exchange: " << Info.Name << '\n';
        if (S.SecretPlace == TSecretPlace::Unavailable)
            fOut << SecretPlaceText(S.SecretPlace) << '\n';
        if (HasAPIChoice(Index))
            fOut << "API: " << ExchangeAPIName(E.API) << '\n';
        if (!Form.Info.isEmpty())
            fOut << Form.Info << '\n';
        fOut << "Enabled: " << (E.Enabled ? "yes" : "no") << '\n'
             << "Pairs: " << E.Pairs << '\n'
             << "API key: " << Masked(E.APIKey) << '\n'
             << "Secret key: " << Masked(E.SecretKey) << '\n';
        for (int F = efExtra1; F < ExchangeFieldCount; ++F)
            if (!Form.Label(F).isEmpty())
                fOut << Form.Label(F) << ' ' << Masked(Data.Field(F)) << '\n';
        fOut << "Base URL: "
             << (E.BaseURL.isEmpty() ? TServiceURLs::DefaultExchangeURL(Index, E.API) : E.BaseURL) << '\n'
             << "Has its information: " << (Data.HasInfo() ? "yes" : "no") << '\n';
        return 0;
    }
    if (A.Has(QStringLiteral("--api")))
        E.API = ExchangeAPIFromName(A.Value(QStringLiteral("--api")));
    if (A.Has(QStringLiteral("--pairs")))
        E.Pairs = A.Value(QStringLiteral("--pairs"));
    if (A.Has(QStringLiteral("--api-key")))
        E.APIKey = A.Value(QStringLiteral("--api-key"));
    if (A.Has(QStringLiteral("--secret-file")))
        E.SecretKey = ReadSecret(A.Value(QStringLiteral("--secret-file")));
    if (A.Has(QStringLiteral("--extra1"))) {
        // The first extra field of the chosen API: a passphrase where the API takes one.
        QString& Field = ExchangeForm(Index, E.API).NeedPassphrase ? E.Passphrase : E.ExtraField1;
        Field = A.Value(QStringLiteral("--extra1"));
    }
    if (A.Has(QStringLiteral("--extra2-file")))
        E.ExtraField2 = ReadSecret(A.Value(QStringLiteral("--extra2-file")));
    if (A.Has(QStringLiteral("--enable")))
        E.Enabled = true;
    if (A.Has(QStringLiteral("--disable")))
        E.Enabled = false;
    if (A.Has(QStringLiteral("--base-url")))
        E.BaseURL = A.Value(QStringLiteral("--base-url")).trimmed();
    MakePrivateFolder(fDataPath);
    WriteExchangeSettings(ConfigPath(), Index, E, {&Keyring(), S.SecretPlace});
    fOut << Info.Name << " saved\n";
    return 0;
}

int TCli::FindPairs() {
    const TSettings S = LoadSettings();
    if (S.SecretPlace == TSecretPlace::Unavailable)
        throw TCliError(SecretsUnavailableText);
    const TExchangeSettings& B = S.Exchanges[exBinance];
    if (B.APIKey.isEmpty() || B.SecretKey.isEmpty())
        throw TCliError(
            QStringLiteral("Binance needs its API key and secret first: tallyvane-cli exchange Binance "
                           "--api-key KEY --secret-file FILE"));
    LoadLedger();
    const TExchangeCredentials Credentials{B.Pairs,       B.APIKey,      B.SecretKey,
                                           B.ExtraField1, B.ExtraField2, B.Passphrase};
    const TPairSearch Found =
        FindBinancePairs(Credentials, ExchangeCoins(fLedger, QStringLiteral("Binance")), {});
    if (!Found.Error.isEmpty()) {
        fErr << Found.Error << "; no pairs proposed\n";
        return 2;
    }
    const TPairChoice Choice = SplitFoundPairs(B.Pairs, Found.Pairs);
    fOut << "Binance reports trades of the account in " << Found.Pairs.size() << " pairs (" << Found.Requests
         << " requests, weight " << Found.Weight << " of 6000 a minute)";
    if (Found.Pairs.isEmpty()) {
        fOut << "\n";
        return 0;
    }
    fOut << ": " << Found.Pairs.join(QStringLiteral(", ")) << '\n';
    if (Choice.New.isEmpty()) {
        fOut << "The pairs setting holds them all.\n";
        return 0;
    }
    fOut << "Not yet in the pairs setting: " << Choice.New.join(QStringLiteral(", "))
         << "\nTo load them too:\n"
         << "tallyvane-cli exchange Binance --pairs \""
         << (Choice.Held + Choice.New).join(QStringLiteral(", ")) << "\"\n";
    return 0;
}
