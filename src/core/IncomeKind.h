#pragma once

#include <cstdint>
#include <utility>
#include <vector>

// What kind of income a deposit is; None: a plain deposit.
enum class TIncomeKind { None, Staking, Interest, Mining, Airdrop, Referral, Other };

// Entries marked as income by ID, as an import found them.
using TIncomeList = std::vector<std::pair<std::int32_t, TIncomeKind>>;
