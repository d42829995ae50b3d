#pragma once

class TPriceService;
struct TSettings;

// The stored price settings put to work: source, key and addresses (empty addresses keep the real hosts).
void ApplyPriceSettings(TPriceService& Prices, const TSettings& S);
