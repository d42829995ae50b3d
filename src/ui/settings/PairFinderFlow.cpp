#include "ui/settings/PairFinderFlow.h"

#include "core/Ledger.h"
#include "runtime/BackgroundWork.h"
#include "ui/settings/ExchangeSettingsPanel.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

std::optional<QStringList> ChoosePairs(QWidget* Parent, const QStringList& Found, const QString& Cost) {
    QDialog Dialog(Parent);
    Dialog.setObjectName(QStringLiteral("PairChoiceDlg"));
    Dialog.setWindowTitle(QStringLiteral("Find my pairs"));
    auto* Layout = new QVBoxLayout(&Dialog);
    auto* Text = new QLabel(
        QStringLiteral(
            "Binance reports trades of your account in these pairs (%1). Checked pairs are added to "
            "the pairs to load:")
            .arg(Cost),
        &Dialog);
    Text->setWordWrap(true);
    Layout->addWidget(Text);
    auto* List = new QListWidget(&Dialog);
    List->setObjectName(QStringLiteral("PairChoiceList"));
    for (const QString& Pair : Found) {
        auto* Item = new QListWidgetItem(Pair, List);
        Item->setFlags(Item->flags() | Qt::ItemIsUserCheckable);
        Item->setCheckState(Qt::Checked);
    }
    Text->setBuddy(List);
    Layout->addWidget(List);
    auto* Buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &Dialog);
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Add the checked pairs"));
    QObject::connect(Buttons, &QDialogButtonBox::accepted, &Dialog, &QDialog::accept);
    QObject::connect(Buttons, &QDialogButtonBox::rejected, &Dialog, &QDialog::reject);
    Layout->addWidget(Buttons);
    if (Dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    QStringList Chosen;
    for (int I = 0; I < List->count(); ++I)
        if (List->item(I)->checkState() == Qt::Checked)
            Chosen << List->item(I)->text();
    return Chosen;
}

TPairFinderFlow::TPairFinderFlow(TExchangeSettingsPanel* Panel, TExchanges& Exchanges, TLedger& Ledger,
                                 TBackgroundWork& Work)
    : QObject(Panel), fPanel(Panel), fExchanges(Exchanges), fLedger(Ledger), fWork(Work) {
    Choose = ChoosePairs;
    Tell = [](QWidget* Parent, const QString& Text) {
        QMessageBox::information(Parent, QStringLiteral("Find my pairs"), Text);
    };
    connect(Panel, &TExchangeSettingsPanel::FindPairsRequested, this, &TPairFinderFlow::Start);
}

void TPairFinderFlow::Start(int Exchange) {
    TExchangeData& E = *fExchanges[Exchange];
    if (E.APIKey().isEmpty() || E.SecretKey().isEmpty()) {
        Tell(fPanel, QStringLiteral("Type the API key and the secret first: Binance is asked with them."));
        return;
    }
    QPushButton* Button = fPanel->Section(Exchange).FindPairs;
    Button->setEnabled(false);
    Button->setText(QStringLiteral("Asking Binance\u2026"));
    const TExchangeCredentials Credentials{E.Pairs(),       E.APIKey(),      E.SecretKey(),
                                           E.ExtraField1(), E.ExtraField2(), E.Passphrase()};
    const QStringList Coins = ExchangeCoins(fLedger, ExchangeInfos()[Exchange].Name);
    QPointer<TPairFinderFlow> Self(this);
    TBackgroundWork* Work = &fWork;
    fWork.Start([Self, Work, Exchange, Credentials, Coins] {
        const TPairSearch Found = FindBinancePairs(Credentials, Coins, Work->CancelFlag());
        // The choice is a modal dialog: it opens after the hand-over, so that no task waits on it.
        Work->RunOnUiThread([Self, Exchange, Found] {
            if (Self)
                QTimer::singleShot(0, Self, [Self, Exchange, Found] {
                    if (Self)
                        Self->Finish(Exchange, Found);
                });
        });
    });
}

void TPairFinderFlow::Finish(int Exchange, const TPairSearch& Found) {
    QPushButton* Button = fPanel->Section(Exchange).FindPairs;
    Button->setEnabled(true);
    Button->setText(QStringLiteral("Find my pairs"));
    if (!Found.Error.isEmpty()) {
        Tell(fPanel, Found.Error + QStringLiteral("; no pairs were proposed."));
        return;
    }
    const TPairChoice Choice = SplitFoundPairs(fExchanges[Exchange]->Pairs(), Found.Pairs);
    if (Choice.New.isEmpty()) {
        Tell(fPanel,
             Found.Pairs.isEmpty()
                 ? QStringLiteral("Binance reports no trades of your account in the pairs of the coins it "
                                  "holds or moved.")
                 : QStringLiteral("The pairs to load already hold every pair Binance reports trades in."));
        return;
    }
    const QString Cost =
        QStringLiteral("%1 requests, weight %2 of 6000 a minute").arg(Found.Requests).arg(Found.Weight);
    const std::optional<QStringList> Chosen = Choose(fPanel, Choice.New, Cost);
    if (!Chosen || Chosen->isEmpty())
        return;
    fPanel->SetPairs(Exchange, (Choice.Held + *Chosen).join(QStringLiteral(", ")));
}
