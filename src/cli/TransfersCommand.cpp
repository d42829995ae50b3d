#include "cli/Cli.h"

int TCli::Transfers(const QStringList& Args) {
    const TArgs A = ParseArgs(Args, {}, {});
    if (Help(A, "transfers\n"
                "Lists the moves between your own exchanges that reports keep at cost: each withdrawal with\n"
                "the deposit it is paired with (auto: by the rule, manual: chosen in the window), then the\n"
                "withdrawals left unpaired.\n"))
        return 0;
    NoWords(A, "transfers");
    LoadSettings();
    LoadLedger();
    const TTradeList& List = fLedger.TradesList;
    const TTransfers Found = FindTransfers(List, LoadTransferChoices());
    fOut << "WithdrawalDate;DepositDate;Symbol;Withdrawn;Deposited;FromExchange;ToExchange;How\n";
    for (const TTransfer& T : Found.Pairs) {
        const TTradeData& W = *List[T.Withdrawal];
        const TTradeData& D = *List[T.Deposit];
        fOut << CliDate(W.Date) << ';' << CliDate(D.Date) << ';' << CsvText(W.SymbolLeft) << ';'
             << CliNumber(W.Qty) << ';' << CliNumber(D.Qty) << ';' << CsvText(W.Exchange) << ';'
             << CsvText(D.Exchange) << ';' << (T.Manual ? "manual" : "auto") << '\n';
    }
    fOut << "Unpaired withdrawals\n";
    fOut << "WithdrawalDate;Symbol;Withdrawn;Exchange\n";
    for (const int Index : Found.UnpairedWithdrawals) {
        const TTradeData& W = *List[Index];
        fOut << CliDate(W.Date) << ';' << CsvText(W.SymbolLeft) << ';' << CliNumber(W.Qty) << ';'
             << CsvText(W.Exchange) << '\n';
    }
    return 0;
}
