#include "ui/settings/ExchangeSettingsPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {
class ExchangeSettingsPanelTest : public ::testing::Test {
  protected:
    TExchangeSettingsPanel::TExchanges Exchanges = [] {
        std::array<TExchangeRefreshProc, ExchangeCount> Procs;
        Procs.fill([] {});
        return CreateExchanges(Procs);
    }();
    TExchangeSettingsPanel Panel{Exchanges};

    void SetUp() override {
        Panel.resize(460, 600);
        Panel.show();
        Panel.BuildExchangePanel();
    }
    int HeaderY(int I) const { return Panel.Section(I).Header->y(); }
};
} // namespace

TEST_F(ExchangeSettingsPanelTest, CollapsedSectionsAndNotes) {
    for (int I = 0; I < ExchangeCount; ++I) {
        const auto& S = Panel.Section(I);
        EXPECT_EQ(S.Caption->text(), ExchangeInfos()[I].Name);
        EXPECT_FALSE(S.Body->isVisible());
        EXPECT_FALSE(S.Check->isVisibleTo(S.Header)); // nothing entered yet
        EXPECT_EQ(S.Info->isVisibleTo(S.Body), I == exGDAX || I == exBitfinex || I == exPoloniex ||
                                                   I == exBittrex || I == exCEX || I == exCoinbase)
            << I;
        EXPECT_EQ(S.API != nullptr, HasAPIChoice(I)) << I;
        if (I > 0) {
            EXPECT_EQ(HeaderY(I), HeaderY(I - 1) + S.Header->height() + 8);
        }
    }
    EXPECT_EQ(Panel.Section(exGDAX).Info->text(),
              QStringLiteral("This API was only tested in a sandbox, as GDAX would not verify my account!"));
    // The note stands above the first field.
    EXPECT_LT(Panel.Section(exGDAX).Info->y(), Panel.Section(exGDAX).Labels.front()->y());

    Panel.Section(exBinance).Expand->click();
    ASSERT_TRUE(Panel.Section(exBinance).Body->isVisible());
    QStringList Labels;
    for (QLabel* L : Panel.Section(exBinance).Labels)
        Labels << L->text();
    EXPECT_EQ(Labels, (QStringList{QStringLiteral("Trade Pairs (comma-separated):"),
                                   QStringLiteral("API Key:"), QStringLiteral("Secret Key:")}));
    Labels.clear();
    for (QLabel* L : Panel.Section(exKuCoin).Labels)
        Labels << L->text();
    EXPECT_EQ(Labels,
              (QStringList{QStringLiteral("Trade Pairs (comma-separated):"), QStringLiteral("API Key:"),
                           QStringLiteral("Secret Key:"), QStringLiteral("Passphrase:")}));
    EXPECT_EQ(
        Panel.Section(exBittrex).Info->text(),
        QStringLiteral("Bittrex closed in December 2023; import its order-history export with Import on "
                       "the Trades page."));
    EXPECT_TRUE(Panel.Section(exBittrex).Labels.empty());
}

TEST_F(ExchangeSettingsPanelTest, ChoosingTheLegacyAPIShowsItsFieldsAndKeepsTheOthers) {
    const auto& S = Panel.Section(exKuCoin);
    QTest::mouseClick(S.Expand, Qt::LeftButton);
    ASSERT_TRUE(S.Body->isVisible());
    // Typed as a user does: the passphrase of the current API.
    QTest::keyClicks(S.Edits[efPassphrase], QStringLiteral("phrase"));
    QTest::keyClick(S.Edits[efPassphrase], Qt::Key_Return);
    EXPECT_EQ(Exchanges[exKuCoin]->Passphrase(), QStringLiteral("phrase"));
    Exchanges[exKuCoin]->Modified = false;

    S.API->setFocus();
    QTest::keyClick(S.API, Qt::Key_Down); // "Legacy API"
    EXPECT_EQ(Exchanges[exKuCoin]->API(), TExchangeAPI::Legacy);
    EXPECT_TRUE(Exchanges[exKuCoin]->Modified);
    QStringList Labels;
    for (QLabel* L : S.Labels)
        Labels << L->text();
    EXPECT_EQ(Labels, (QStringList{QStringLiteral("API Key:"), QStringLiteral("Secret Key:"),
                                   QStringLiteral("Login:"), QStringLiteral("Password:")}));
    EXPECT_FALSE(S.Edits[efPassphrase]->isVisibleTo(S.Body));
    EXPECT_EQ(Exchanges[exKuCoin]->Passphrase(), QStringLiteral("phrase")); // kept for the way back
    EXPECT_EQ(HeaderY(exBitfinex), S.Body->y() + S.Body->height() + 8);

    // Bitstamp's legacy API asks for one field more: the sections below move down by it.
    const auto& Stamp = Panel.Section(exBitstamp);
    QTest::mouseClick(Stamp.Expand, Qt::LeftButton);
    const int Below = HeaderY(exPoloniex);
    const int Height = Stamp.Body->height();
    Panel.ExchangeAPIChange(exBitstamp, TExchangeAPI::Legacy);
    EXPECT_GT(Stamp.Body->height(), Height);
    EXPECT_EQ(HeaderY(exPoloniex), Below + Stamp.Body->height() - Height);
    EXPECT_EQ(Stamp.Labels.back()->text(), QStringLiteral("Customer ID:"));

    // Bitfinex's current API says what going back costs.
    const auto& B = Panel.Section(exBitfinex);
    EXPECT_TRUE(B.Info->text().contains(QStringLiteral("needs a new API key")));
    Panel.ExchangeAPIChange(exBitfinex, TExchangeAPI::Legacy);
    EXPECT_EQ(B.API->currentIndex(), 1);
    EXPECT_EQ(B.Info->text(), ExchangeInfos()[exBitfinex].Info);
}

TEST_F(ExchangeSettingsPanelTest, ExpandingMovesTheSectionsBelow) {
    std::vector<int> Before;
    for (int I = 0; I < ExchangeCount; ++I)
        Before.push_back(HeaderY(I));
    const int BodyHeight = Panel.Section(2).Body->height();
    ASSERT_GT(BodyHeight, 0);
    Panel.ExchangeExpandedChange(2, true);
    EXPECT_TRUE(Panel.Section(2).Body->isVisible());
    EXPECT_EQ(Panel.Section(2).Body->y(), HeaderY(2) + Panel.Section(2).Header->height());
    for (int I = 0; I < ExchangeCount; ++I)
        EXPECT_EQ(HeaderY(I), Before[I] + (I > 2 ? BodyHeight : 0)) << I;
    Panel.ExchangeExpandedChange(2, false);
    for (int I = 0; I < ExchangeCount; ++I)
        EXPECT_EQ(HeaderY(I), Before[I]) << I;
}

TEST_F(ExchangeSettingsPanelTest, CheckBoxAppearsWhenLastRequiredFieldIsLeft) {
    // Binance's pairs may stay empty (its movements load without them): key and secret are all it needs.
    const auto& S = Panel.Section(exBinance);
    Panel.ExchangeExpandedChange(exBinance, true);
    S.Edits[1]->setText(QStringLiteral("key"));
    Q_EMIT S.Edits[1]->editingFinished();
    EXPECT_FALSE(S.Check->isVisible()); // the secret still missing
    S.Edits[2]->setText(QStringLiteral("secret"));
    EXPECT_FALSE(S.Check->isVisible()); // taken only when the edit is left
    Q_EMIT S.Edits[2]->editingFinished();
    EXPECT_TRUE(S.Check->isVisible());
    EXPECT_TRUE(Exchanges[exBinance]->Modified);
    S.Edits[0]->setText(QStringLiteral("ETHBTC"));
    Q_EMIT S.Edits[0]->editingFinished();
    EXPECT_EQ(Exchanges[exBinance]->Pairs(), QStringLiteral("ETHBTC"));

    Exchanges[exBinance]->Modified = false;
    S.Check->setChecked(false);
    EXPECT_FALSE(Exchanges[exBinance]->Enabled());
    EXPECT_FALSE(Exchanges[exBinance]->Modified);
    S.Check->setChecked(true);
    EXPECT_TRUE(Exchanges[exBinance]->Modified);
}
