#include "ui/summary/ValuesPresenter.h"

#include "core/Ledger.h"
#include "market/ReferenceRates.h"
#include "portfolio/Summary.h"
#include "runtime/Logger.h"
#include "settings/SettingsSchema.h"
#include "ui/grids/LedgerGrid.h"
#include "ui/settings/PriceSourcePanel.h"
#include "ui/summary/CoinListPanel.h"
#include "ui/summary/SummaryPage.h"
#include "ui/widgets/BusyIndicator.h"
#include "ui/widgets/MessageArea.h"
#include "util/GeneralHelpers.h"
#include "util/NumberFormat.h"

#include <QComboBox>
#include <QLabel>
#include <QTimer>

void TValuesPresenter::Attach(TWidgets Widgets, TValueSeries& Series, TValuationRefresh& Valuation) {
    fW = std::move(Widgets);
    fSeries = &Series;
    fValuation = &Valuation;
}

void TValuesPresenter::UpdateTotalLabels() {
    // Coins without a price count 0 in the sums; the totals say how many they leave out.
    // The totals wrap in the menu column; their tooltips name the coins they leave out.
    for (const int Currency : {0, 1}) {
        QLabel* Label = Currency == 0 ? fW.FIATLbl : fW.BTCLbl;
        const QStringList Unpriced = CoinsWithoutPriceNames(fLedger.FundsList, Currency);
        Label->setText(
            Currency == 0
                ? TotalValueText(fLedger.TotalFIATValue, 2, CurrencyCodeToSign(FIATCurrency()),
                                 static_cast<int>(Unpriced.size()))
                : TotalValueText(fLedger.TotalBTCValue, 8, BitcoinSign, static_cast<int>(Unpriced.size())));
        Label->setToolTip(Unpriced.isEmpty() ? QString()
                                             : QStringLiteral("No price for %1: the total leaves %2 out")
                                                   .arg(Unpriced.join(QStringLiteral(", ")),
                                                        Unpriced.size() == 1 ? QStringLiteral("it")
                                                                             : QStringLiteral("them")));
    }
}

void TValuesPresenter::RebuildCoinList() {
    fW.Coins->RebuildCoinList(fLedger.FundsList, CurrencyCodeToSign(FIATCurrency()));
    fW.Summary->AddCoinItems(fLedger.FundsList);
}

void TValuesPresenter::RefreshStarted() {
    fW.Summary->SumAnim->SetActive(true);
}

void TValuesPresenter::RefreshFinished() {
    fW.FundsAnim->SetActive(false);
    fW.Summary->PortfolioAnim->SetActive(false);
    fSeries->UpdateHistoValues(fW.Summary->ChartModeCombo->currentIndex());
    fW.Summary->DrawAllocationPie();
}

void TValuesPresenter::SeriesNoData() {
    fW.Summary->SeriesNoData();
}

void TValuesPresenter::SeriesStarted() {
    fW.Summary->SeriesStarted();
}

void TValuesPresenter::CoinValuesChanged() {
    fW.Coins->RefreshCoinList(CurrencyCodeToSign(FIATCurrency()));
}

bool TValuesPresenter::CoinSelected() const {
    return fW.Summary->CoinSelected();
}

void TValuesPresenter::SeriesReady(const QString& Sym, const TGraphParams& Params, const TResAr& BTCValues,
                                   const TResAr& FIATValues) {
    if (!fW.Summary->DrawHistoChart(Sym, Params, BTCValues, FIATValues, fSeries->Now()))
        fLogger.Log(QStringLiteral("Cannot draw chart - no price data"));
}

void TValuesPresenter::ChartModeComboChange() {
    fW.FundsTimer->stop();
    struct TRestart {
        TWidgets& W;
        ~TRestart() {
            if (W.MayRefresh())
                W.FundsTimer->start();
        }
    } Restart{fW};
    const int Mode = fW.Summary->ChartModeCombo->currentIndex();
    if (fW.Summary->CoinSelected())
        fSeries->UpdateHistoValueSym(fW.Summary->ChartValueCombo->currentText(), Mode);
    else if (!fValuation->UpdatingFunds())
        fSeries->UpdateHistoValues(Mode);
}

void TValuesPresenter::FIATComboChange() {
    const QString Code = fW.Coins->FIATCombo->currentText().trimmed();
    if (Code.isEmpty())
        return;
    const bool Changed = Code != FIATCurrency();
    SetFIATCurrency(Code);
    fW.Coins->CoinCurrencyCombo->setItemText(0, Code);
    fW.DepositsGrid->Model().SetColumnHeader(3, QStringLiteral("%1 Price").arg(Code));
    if (Changed) {
        // The prices held are in the old currency: a new label on them would be a wrong figure. None is
        // shown until the holdings are priced again.
        for (const auto& Coin : fLedger.FundsList)
            Coin->PriceFIAT = 0;
        fLedger.TotalFIATValue = 0;
        CoinValuesChanged();
        fW.PriceAgain();
    }
    UpdateTotalLabels();
    ShowFiatNote();
}

void TValuesPresenter::ShowFiatNote() {
    // Only the public source converts through the reference rates.
    const bool Public = fW.PricesBox->Source() == PublicPriceSourceName;
    const QString Note = Public ? TReferenceRates::FiatNote(FIATCurrency()) : QString();
    fW.PricesBox->ShowFiatNote(Note);
    if (!Note.isEmpty())
        fW.Messages->Show(QStringLiteral("Prices"), Note);
}
