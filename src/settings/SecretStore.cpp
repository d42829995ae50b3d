#include "settings/SecretStore.h"

#include <QCoreApplication>
#include <QHash>
#include <QThread>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <qt6keychain/keychain.h>

namespace {

struct TAnswer {
    QKeychain::Error Error = QKeychain::OtherError;
    QString Text;
};

// Runs jobs on the keyring's thread. The jobs travel through a queue of its own under a standard mutex,
// and only a bare wake-up event goes through Qt's event queue: Qt's own locking is not visible to the
// race detector, the mutex is, so what one thread hands the other is checked as ordered.
class TKeyringContext : public QObject {
  public:
    void Post(std::function<void()> Job) {
        {
            const std::lock_guard Lock(fMutex);
            fJobs.push_back(std::move(Job));
        }
        QCoreApplication::postEvent(this, new QEvent(kWake));
    }

  protected:
    bool event(QEvent* E) override {
        if (E->type() != kWake)
            return QObject::event(E);
        std::deque<std::function<void()>> Jobs;
        {
            const std::lock_guard Lock(fMutex);
            Jobs.swap(fJobs);
        }
        for (const auto& Job : Jobs)
            Job();
        return true;
    }

  private:
    static constexpr QEvent::Type kWake = static_cast<QEvent::Type>(QEvent::User + 17);
    std::mutex fMutex;
    std::deque<std::function<void()>> fJobs;
};

// One thread for every keyring call of the process: the keyring library keeps its connection to the
// Secret Service in the thread that made it, so a second thread's calls would never be answered.
// Ends with the application.
class TKeyringThread {
  public:
    static TKeyringContext* Context() {
        TKeyringThread*& Instance = Slot();
        if (!Instance) {
            Instance = new TKeyringThread;
            qAddPostRoutine([] {
                delete Slot();
                Slot() = nullptr;
            });
        }
        return Instance->fContext;
    }
    ~TKeyringThread() {
        fThread.quit();
        fThread.wait();
        delete fContext; // with any job still running; its thread has ended
    }

  private:
    static TKeyringThread*& Slot() {
        static TKeyringThread* Instance = nullptr;
        return Instance;
    }
    TKeyringThread() {
        fContext = new TKeyringContext;
        fContext->moveToThread(&fThread);
        fThread.setObjectName(QStringLiteral("Keyring"));
        fThread.start();
    }
    QThread fThread;
    TKeyringContext* fContext = nullptr;
};

} // namespace

struct TKeyring::TWorker {
    QString Service;
    int TimeoutMs;
    TKeyringContext* Context = nullptr; // lives on the keyring thread; jobs are made there
    QHash<QString, QString> Known;
    int Probe = -1; // -1 not asked yet, 0 no answer, 1 answered

    // Runs one job on the keyring's thread and waits for its end.
    // Make creates the job with the given parent, so that one still running at the end is freed.
    TAnswer Run(const std::function<QKeychain::Job*(QObject*)>& Make) {
        auto Promise = std::make_shared<std::promise<TAnswer>>();
        std::future<TAnswer> Future = Promise->get_future();
        QObject* Parent = Context;
        Context->Post([Make, Promise, Parent] {
            QKeychain::Job* Job = Make(Parent);
            Job->setAutoDelete(false);
            Job->setInsecureFallback(false);
            QObject::connect(Job, &QKeychain::Job::finished, Job, [Promise](QKeychain::Job* Done) {
                TAnswer A;
                A.Error = Done->error();
                if (auto* Read = qobject_cast<QKeychain::ReadPasswordJob*>(Done))
                    A.Text = Read->textData();
                Promise->set_value(A);
                Done->deleteLater();
            });
            Job->start();
        });
        if (Future.wait_for(std::chrono::milliseconds(TimeoutMs)) != std::future_status::ready)
            return {};
        return Future.get();
    }
};

TKeyring::TKeyring(QString Service, int TimeoutMs) : fWorker(std::make_unique<TWorker>()) {
    fWorker->Service = std::move(Service);
    fWorker->TimeoutMs = TimeoutMs;
    fWorker->Context = TKeyringThread::Context();
}

TKeyring::~TKeyring() = default;

bool TKeyring::Available() {
    if (fWorker->Probe < 0) {
        QString Ignored;
        const TRead R = Read(QStringLiteral("Tallyvane/Probe"), Ignored);
        fWorker->Probe = R == TRead::Failed ? 0 : 1;
    }
    return fWorker->Probe == 1;
}

TSecretStore::TRead TKeyring::Read(const QString& Name, QString& Value) {
    const QString Service = fWorker->Service;
    const TAnswer A = fWorker->Run([Service, Name](QObject* Parent) {
        auto* Job = new QKeychain::ReadPasswordJob(Service, Parent);
        Job->setKey(Name);
        return Job;
    });
    if (A.Error == QKeychain::EntryNotFound) {
        fWorker->Known.insert(Name, QString());
        Value.clear();
        return TRead::NotFound;
    }
    if (A.Error != QKeychain::NoError)
        return TRead::Failed;
    fWorker->Known.insert(Name, A.Text);
    Value = A.Text;
    return TRead::Found;
}

bool TKeyring::Write(const QString& Name, const QString& Value) {
    const auto It = fWorker->Known.constFind(Name);
    if (It != fWorker->Known.cend() && *It == Value)
        return true;
    const QString Service = fWorker->Service;
    const TAnswer A = fWorker->Run([Service, Name, Value](QObject* Parent) -> QKeychain::Job* {
        if (Value.isEmpty()) {
            auto* Job = new QKeychain::DeletePasswordJob(Service, Parent);
            Job->setKey(Name);
            return Job;
        }
        auto* Job = new QKeychain::WritePasswordJob(Service, Parent);
        Job->setKey(Name);
        Job->setTextData(Value);
        return Job;
    });
    // Removing what is not there is no failure.
    const bool Ok = A.Error == QKeychain::NoError || (Value.isEmpty() && A.Error == QKeychain::EntryNotFound);
    if (Ok)
        fWorker->Known.insert(Name, Value);
    else
        fWorker->Known.remove(Name);
    return Ok;
}
