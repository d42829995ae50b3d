#pragma once

#include "settings/SecretStore.h"

#include <map>

// A keyring that holds entries in memory and can stop answering.
class TMemoryKeyring : public TSecretStore {
  public:
    bool Answers = true;
    std::map<QString, QString> Entries;
    bool Available() override { return Answers; }
    TRead Read(const QString& Name, QString& Value) override {
        if (!Answers)
            return TRead::Failed;
        const auto It = Entries.find(Name);
        Value = It == Entries.end() ? QString() : It->second;
        return It == Entries.end() ? TRead::NotFound : TRead::Found;
    }
    bool Write(const QString& Name, const QString& Value) override {
        if (!Answers)
            return false;
        if (Value.isEmpty())
            Entries.erase(Name);
        else
            Entries[Name] = Value;
        return true;
    }
};
