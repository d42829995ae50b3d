#include "support/FakeHttpServer.h"

#include <QUrl>
#include <QUrlQuery>
#include <httplib.h>

std::string TRecordedRequest::Header(const std::string& Name) const {
    for (const auto& [Key, Value] : Headers)
        if (strcasecmp(Key.c_str(), Name.c_str()) == 0)
            return Value;
    return {};
}

std::string TRecordedRequest::Param(const char* Name) const {
    const auto Query = Target.find('?');
    if (Query == std::string::npos)
        return {};
    const QUrlQuery Q(QString::fromStdString(Target.substr(Query + 1)));
    return Q.queryItemValue(QString::fromLatin1(Name), QUrl::FullyDecoded).toStdString();
}

TFakeHttpServer::TFakeHttpServer() : fServer(std::make_unique<httplib::Server>()) {
    fScript = [](const TRecordedRequest&) { return TFakeReply{}; };
    auto Handler = [this](const httplib::Request& Req, httplib::Response& Res) {
        TRecordedRequest R{Req.method, Req.path, Req.target, Req.body, {}};
        for (const auto& [Key, Value] : Req.headers)
            R.Headers.emplace(Key, Value);
        std::function<TFakeReply(const TRecordedRequest&)> Script;
        {
            std::lock_guard Lock(fMutex);
            fRequests.push_back(R);
            Script = fScript;
        }
        const TFakeReply Reply = Script(R);
        if (Reply.Hang) {
            std::unique_lock Lock(fMutex);
            fReleased.wait(Lock, [this] { return fStopping; });
            return;
        }
        Res.status = Reply.Status;
        for (const auto& [Name, Value] : Reply.Headers)
            Res.set_header(Name.c_str(), Value);
        Res.set_content(Reply.Body, Reply.ContentType.c_str());
    };
    fServer->Get(".*", Handler);
    fServer->Post(".*", Handler);
    fServer->Delete(".*", Handler);
    // Without it, answers written in two pieces wait out the client's delayed acknowledgement.
    fServer->set_tcp_nodelay(true);
    fServer->set_keep_alive_max_count(1000);
    fServer->set_read_timeout(5, 0);
    fPort = fServer->bind_to_any_port("127.0.0.1");
    fThread = std::thread([this] { fServer->listen_after_bind(); });
    // The socket already listens after the bind; connections made before the loop starts wait in its queue.
    while (!fServer->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TFakeHttpServer::~TFakeHttpServer() {
    {
        std::lock_guard Lock(fMutex);
        fStopping = true;
    }
    fReleased.notify_all();
    fServer->stop();
    fThread.join();
}

QString TFakeHttpServer::BaseURL() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(fPort);
}

void TFakeHttpServer::Reply(const TFakeReply& R) {
    OnRequest([R](const TRecordedRequest&) { return R; });
}

void TFakeHttpServer::OnRequest(std::function<TFakeReply(const TRecordedRequest&)> Script) {
    std::lock_guard Lock(fMutex);
    fScript = std::move(Script);
}

std::vector<TRecordedRequest> TFakeHttpServer::Requests() const {
    std::lock_guard Lock(fMutex);
    return fRequests;
}

size_t TFakeHttpServer::RequestCount() const {
    std::lock_guard Lock(fMutex);
    return fRequests.size();
}
