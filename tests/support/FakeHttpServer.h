#pragma once

#include <QString>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

// What the fake received, exactly as sent.
struct TRecordedRequest {
    std::string Method;
    std::string Path;
    std::string Target; // path and query exactly as on the wire
    std::string Body;
    std::multimap<std::string, std::string> Headers;
    std::string Header(const std::string& Name) const;
    // A query parameter, percent-decoded; empty when absent.
    std::string Param(const char* Name) const;
};

struct TFakeReply {
    int Status = 200;
    std::string Body = "{}";
    // With a parameter, so that the fake does not spend its time compressing answers.
    std::string ContentType = "application/json; charset=utf-8";
    bool Hang = false; // never answer (until the fake is destroyed)
    std::vector<std::pair<std::string, std::string>> Headers;
};

// An HTTP server on 127.0.0.1 with a free port, in its own thread: records every request and
// answers from a script.
class TFakeHttpServer {
  public:
    TFakeHttpServer();
    ~TFakeHttpServer();

    QString BaseURL() const;
    // The same reply for every request, or one computed per request.
    void Reply(const TFakeReply& R);
    void OnRequest(std::function<TFakeReply(const TRecordedRequest&)> Script);
    std::vector<TRecordedRequest> Requests() const;
    size_t RequestCount() const;

  private:
    std::unique_ptr<httplib::Server> fServer;
    std::thread fThread;
    int fPort = 0;
    mutable std::mutex fMutex;
    std::condition_variable fReleased;
    bool fStopping = false;
    std::vector<TRecordedRequest> fRequests;
    std::function<TFakeReply(const TRecordedRequest&)> fScript;
};
