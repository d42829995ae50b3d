// Runs inside with-keyring.sh: a private session bus with GNOME Keyring unlocked.
#include "app/MainWindow.h"
#include "settings/SecretStore.h"
#include "settings/SettingsSchema.h"
#include "ui/about/AboutPage.h"
#include "ui/settings/ExchangeSettingsPanel.h"

#include "support/TestData.h"

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// What the keyring holds for an entry, as another program sees it. Started with a plain fork and exec:
// QProcess starts programs with a clone that shares the parent's memory until the exec, and under the
// race detector that leaves the test process marked as a child of a fork, so its next thread is refused.
QString Lookup(const QString& Entry) {
    // The entry name becomes the lookup's user attribute next to a fixed server attribute.
    const QByteArray Name = Entry.toUtf8();
    int Pipe[2];
    // The marker text matches no expected value, so a failed pipe fails the comparison.
    if (pipe(Pipe) != 0)
        return QStringLiteral("(no pipe)");
    const pid_t Child = fork();
    if (Child == 0) {
        // In the child, standard output goes to the pipe's write end and both original ends are
        // closed, so the parent sees end of file once the child exits.
        dup2(Pipe[1], STDOUT_FILENO);
        close(Pipe[0]);
        close(Pipe[1]);
        // A missing entry gives no output, which the tests compare with an empty string.
        execlp("secret-tool", "secret-tool", "lookup", "server", "Tallyvane", "user", Name.constData(),
               static_cast<char*>(nullptr));
        // Reached only if exec fails; _exit skips the atexit handlers and flushing of buffers
        // copied into the child.
        _exit(127);
    }
    // The parent must close its write end, or read would never see end of file.
    close(Pipe[1]);
    QByteArray Out;
    char Buffer[256];
    // Read until end of file; an error returns a negative count and ends the loop the same way.
    for (ssize_t Got; (Got = read(Pipe[0], Buffer, sizeof Buffer)) > 0;)
        Out.append(Buffer, static_cast<qsizetype>(Got));
    close(Pipe[0]);
    // fork returns -1 on failure, so only a real child is waited for; without waitpid it would
    // remain a zombie.
    if (Child > 0)
        waitpid(Child, nullptr, 0);
    return QString::fromUtf8(Out);
}

// One value for each kind of secret: an API key, a secret key, a passphrase, an extra field and
// the price service key.
TSettings WithSecrets() {
    TSettings S;
    S.Exchanges[exKraken].APIKey = QStringLiteral("kraken-key");
    S.Exchanges[exKraken].SecretKey = QStringLiteral("kraken-secret");
    S.Exchanges[exKuCoin].Passphrase = QStringLiteral("kucoin-phrase");
    S.Exchanges[exGDAX].ExtraField1 = QStringLiteral("gdax-phrase");
    S.PriceServiceAPIKey = QStringLiteral("price-key");
    return S;
}

void ExpectNoSecretIn(const QString& File) {
    const QByteArray Text = ReadAll(File);
    // None of the secret elements may appear in the file at all, not even encrypted.
    for (const char* Element : {"<APIKey>", "<SecretKey>", "<ExtraField1>", "<ExtraField2>", "<Passphrase>",
                                "<PriceServiceAPIKey>"})
        EXPECT_FALSE(Text.contains(Element)) << Element;
    EXPECT_TRUE(Text.contains("<Store>keyring</Store>"));
}

} // namespace

TEST(Keyring, SecretsRoundTripThroughTheDesktopKeyring) {
    TKeyring Keyring;
    // The message after << shows when the test runs outside the script that starts a keyring.
    ASSERT_TRUE(Keyring.Available()) << "with-keyring.sh starts a keyring";
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("config.xml"));
    TSettings S = WithSecrets();
    // WriteSettings returns the place the secrets ended up in.
    EXPECT_EQ(WriteSettings(File, S, &Keyring), TSecretPlace::Keyring);
    ExpectNoSecretIn(File);
    // Entries are named exchange/field and are checked through a separate process.
    EXPECT_EQ(Lookup(QStringLiteral("Kraken/APIKey")), QStringLiteral("kraken-key"));
    EXPECT_EQ(Lookup(QStringLiteral("KuCoin/Passphrase")), QStringLiteral("kucoin-phrase"));
    EXPECT_EQ(Lookup(QStringLiteral("PriceService/APIKey")), QStringLiteral("price-key"));

    // Another process (a new keyring object) reads them back.
    TKeyring Other;
    // A second keyring object reads them, so the values must come from the keyring itself and not
    // from the object that wrote them.
    TSettings Read = ReadStoredSettings(File, &Other);
    EXPECT_EQ(Read.SecretPlace, TSecretPlace::Keyring);
    EXPECT_EQ(Read.Exchanges[exKraken].SecretKey, QStringLiteral("kraken-secret"));
    EXPECT_EQ(Read.Exchanges[exGDAX].ExtraField1, QStringLiteral("gdax-phrase"));
    EXPECT_EQ(Read.PriceServiceAPIKey, QStringLiteral("price-key"));

    // A cleared field is cleared in the keyring too.
    Read.Exchanges[exKraken].SecretKey.clear();
    WriteSettings(File, Read, &Other);
    // Writing an empty field removes the entry, so the lookup prints nothing.
    EXPECT_EQ(Lookup(QStringLiteral("Kraken/SecretKey")), QString());
    EXPECT_EQ(ReadStoredSettings(File, &Keyring).Exchanges[exKraken].SecretKey, QString());
    // The command line's single writes use the same store.
    TExchangeSettings Binance;
    Binance.APIKey = QStringLiteral("binance-key");
    // The last argument pairs the keyring with the place secrets are known to be kept in.
    WriteExchangeSettings(File, exBinance, Binance, {&Other, TSecretPlace::Keyring});
    EXPECT_EQ(Lookup(QStringLiteral("Binance/APIKey")), QStringLiteral("binance-key"));
    ExpectNoSecretIn(File);
}

TEST(Keyring, SecretsInConfigFileMoveAtTheNextWriteAndNothingStays) {
    QTemporaryDir Dir;
    const QString File = Dir.filePath(QStringLiteral("config.xml"));
    TSettings S = WithSecrets();
    S.Exchanges[exKraken].APIKey = QStringLiteral("moved-key");
    WriteSettings(File, S); // as written before there was a keyring: encrypted in the file
    // The raw file still names the element, so the secrets are in it before the move.
    ASSERT_TRUE(ReadAll(File).contains("<APIKey>"));
    TKeyring Keyring;
    // A write of something else moves every secret.
    TSettings Prices = ReadStoredSettings(File, &Keyring);
    // Read as kept in the file, so the write below knows the secrets must still be moved.
    EXPECT_EQ(Prices.SecretPlace, TSecretPlace::ConfigFile);
    Prices.PriceSource = PublicPriceSourceName;
    WritePriceSettings(File, Prices, {&Keyring, Prices.SecretPlace});
    ExpectNoSecretIn(File);
    EXPECT_EQ(Lookup(QStringLiteral("Kraken/APIKey")), QStringLiteral("moved-key"));
    const TSettings Read = ReadStoredSettings(File, &Keyring);
    // After the move the file records the keyring as the place, and the values read back from it.
    EXPECT_EQ(Read.SecretPlace, TSecretPlace::Keyring);
    EXPECT_EQ(Read.Exchanges[exKraken].APIKey, QStringLiteral("moved-key"));
    EXPECT_EQ(Read.Exchanges[exKuCoin].Passphrase, QStringLiteral("kucoin-phrase"));
    EXPECT_EQ(Read.PriceServiceAPIKey, QStringLiteral("price-key"));
}

TEST(Keyring, AKeyTypedInTheWindowIsKeptInTheKeyring) {
    // config.xml lives under the generic data location; the folder is removed first so no settings
    // from an earlier run are read.
    const QString Data = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
                             .filePath(QStringLiteral("Tallyvane"));
    QDir(Data).removeRecursively();
    {
        TDiziZeruMain W;
        ASSERT_TRUE(W.FormCreate());
        W.show();
        W.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
        // Open the settings page, expand one exchange's section and type a key into its API key
        // field.
        QTest::mousePress(W.SettingsBtn, Qt::LeftButton);
        QTest::mouseClick(W.ExBox->Section(exKraken).Expand, Qt::LeftButton);
        QLineEdit* Key = W.ExBox->Section(exKraken).Edits[efAPIKey];
        QTest::mouseClick(Key, Qt::LeftButton);
        QTest::keyClicks(Key, QStringLiteral("window-key"));
        QTest::mousePress(W.SummaryBtn, Qt::LeftButton);
        QTest::mousePress(W.AboutBtn, Qt::LeftButton);
        // The About page reports where secrets are kept, here the keyring.
        EXPECT_EQ(W.AboutPage->SecretsLbl->text(),
                  QStringLiteral("Secrets are stored in the desktop keyring"));
        // Closing the window and leaving the block destroy it before the file and the keyring are
        // checked.
        W.close();
    }
    ExpectNoSecretIn(Data + QStringLiteral("/config.xml"));
    EXPECT_EQ(Lookup(QStringLiteral("Kraken/APIKey")), QStringLiteral("window-key"));
    TDiziZeruMain Again;
    ASSERT_TRUE(Again.FormCreate());
    // A fresh window reads the typed key back from the keyring.
    EXPECT_EQ(Again.Exchanges[exKraken]->APIKey(), QStringLiteral("window-key"));
    Again.close();
}
