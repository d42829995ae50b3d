#pragma once

struct TSettings;

// A page that keeps its own choices in the settings: it shows them when they are read, and writes
// them back before they are saved.
class TSettingsOwner {
  public:
    virtual ~TSettingsOwner() = default;
    virtual void ApplySettings(const TSettings& S) = 0;
    virtual void StoreSettings(TSettings& S) const = 0;
};
