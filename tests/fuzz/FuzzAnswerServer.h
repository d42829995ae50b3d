#pragma once

// A loopback service that answers every request with the bytes under test, as a server would send
// them, for the first Repeats requests of an input; then with a 500, which ends any paging.
#include "support/FakeHttpServer.h"

#include <mutex>
#include <string>

class TFuzzAnswerServer {
  public:
    TFuzzAnswerServer() {
        fServer.OnRequest([this](const TRecordedRequest&) {
            std::lock_guard<std::mutex> Lock(fMutex);
            if (fServed >= fRepeats)
                return TFakeReply{500, "stop"};
            ++fServed;
            return TFakeReply{fStatus, fBody};
        });
    }
    QString BaseURL() const { return fServer.BaseURL(); }
    void Serve(std::string Body, int Repeats, int Status = 200) {
        std::lock_guard<std::mutex> Lock(fMutex);
        fBody = std::move(Body);
        fRepeats = Repeats;
        fStatus = Status;
        fServed = 0;
    }

  private:
    TFakeHttpServer fServer;
    std::mutex fMutex;
    std::string fBody;
    int fRepeats = 0;
    int fServed = 0;
    int fStatus = 200;
};

// The one answer server of a fuzz program, made on first use.
inline TFuzzAnswerServer& AnswerServer() {
    static TFuzzAnswerServer Server;
    return Server;
}
