#include "cli/Cli.h"

int TCli::List(const QStringList& Args) {
    const TArgs A = ParseArgs(Args, {QStringLiteral("--kind")}, {});
    if (Help(A, "list [--kind trades|deposits|withdrawals|all]\n"
                "Prints the ledger as semicolon-separated text, in ledger (date) order.\n"))
        return 0;
    NoWords(A, "list");
    const QString Kind = A.Value(QStringLiteral("--kind"), QStringLiteral("all"));
    if (!QStringList{QStringLiteral("trades"), QStringLiteral("deposits"), QStringLiteral("withdrawals"),
                     QStringLiteral("all")}
             .contains(Kind))
        throw TCliError(QStringLiteral("--kind must be trades, deposits, withdrawals or all"));
    SayWhenWindowOpen();
    LoadLedger();
    fOut << "ID;Date;Kind;Exchange;SymbolLeft;SymbolRight;Qty;Price;CommissionQty;CommissionSymbol;OrderId;"
            "Comment;"
            "Timestamp\n";
    fLedger.TradesList.ForEach([&](int, const TTradeData* E) {
        const bool Trade = !E->IsDeposit && !E->IsWithdrawal;
        if ((Kind == QStringLiteral("trades") && !Trade) ||
            (Kind == QStringLiteral("deposits") && !E->IsDeposit) ||
            (Kind == QStringLiteral("withdrawals") && !E->IsWithdrawal))
            return;
        fOut << E->ID << ';' << CliDate(E->Date) << ';' << EntryKind(*E) << ';' << CsvText(E->Exchange) << ';'
             << CsvText(E->SymbolLeft) << ';' << CsvText(E->SymbolRight) << ';' << CliNumber(E->Qty) << ';'
             << CliNumber(E->Price) << ';' << CliNumber(E->CommissionQty) << ';'
             << CsvText(E->CommissionSymbol) << ';' << CsvText(E->OrderId) << ';' << CsvText(E->Comment)
             << ';' << E->Timestamp << '\n';
    });
    return 0;
}
