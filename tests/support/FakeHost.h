#pragma once

#include "core/LedgerListener.h"

#include <QCoreApplication>
#include <QStringList>
#include <vector>

// Records what the domain asked of the window.
class TFakeHost : public TAppHost {
  public:
    void ProcessMessages() override {
        ++Pumps;
        QCoreApplication::processEvents();
    }
    void UpdateTotalLabels() override { ++TotalRefreshes; }
    void RebuildCoinList() override { ++CoinListRebuilds; }
    void FillGrids(TGridKind Kind) override { Filled.push_back(Kind); }
    void LedgerBusyChanged(bool Busy) override { BusyChanges.push_back(Busy); }
    bool AskErrorYesNo(const QString& Text) override {
        Questions << Text;
        return Answer;
    }
    void ShellOpen(const QString& Target) override { Opened << Target; }
    void ShowError(const QString& Text) override { Errors << Text; }

    int Pumps = 0;
    int TotalRefreshes = 0;
    int CoinListRebuilds = 0;
    std::vector<TGridKind> Filled;
    std::vector<bool> BusyChanges;
    QStringList Questions;
    QStringList Opened;
    QStringList Errors;
    bool Answer = false;
};
