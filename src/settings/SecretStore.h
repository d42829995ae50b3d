#pragma once

#include <QString>
#include <memory>

// Where secrets can be kept besides config.xml.
class TSecretStore {
  public:
    enum class TRead { Found, NotFound, Failed };
    virtual ~TSecretStore() = default;
    // An answer came (an entry that is not there counts as one).
    virtual bool Available() = 0;
    virtual TRead Read(const QString& Name, QString& Value) = 0;
    // An empty value removes the entry. False when the store did not take it.
    virtual bool Write(const QString& Name, const QString& Value) = 0;
};

// The desktop keyring (a Secret Service: GNOME Keyring, KWallet) through QtKeychain, without its
// plain-text fallback: entries "<Exchange>/<Field>" under the service "Tallyvane". Each call waits for
// the answer, at most TimeoutMs, while the keyring's own thread talks to the service; a call without an
// answer counts as Failed. Values read or written are remembered, so that writing what the keyring
// holds asks nothing.
class TKeyring : public TSecretStore {
  public:
    explicit TKeyring(QString Service = QStringLiteral("Tallyvane"), int TimeoutMs = 15000);
    ~TKeyring() override;
    TKeyring(const TKeyring&) = delete;
    TKeyring& operator=(const TKeyring&) = delete;

    bool Available() override;
    TRead Read(const QString& Name, QString& Value) override;
    bool Write(const QString& Name, const QString& Value) override;

  private:
    struct TWorker;
    std::unique_ptr<TWorker> fWorker;
};
