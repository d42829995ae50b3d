#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

using TJson = nlohmann::ordered_json;

enum class TParamKind { GetOrPost, HttpHeader, RequestBody };
enum class THttpMethod { Get, Post, Delete };

struct TRESTParam {
    QString Name;
    QString Value;
    TParamKind Kind;
};

// Set from any thread to abort the transfers of every connection that holds it.
using TCancelFlag = std::shared_ptr<std::atomic<bool>>;

// How a request waits before it is asked again: Ms milliseconds, or until Cancel is set. One function
// for the whole program; tests put in one that records the waits instead of spending them. An empty
// function stands for the one that sleeps.
using TRequestWait = std::function<void(int Ms, const std::atomic<bool>* Cancel)>;
void SetRequestWait(TRequestWait Wait);
// Waits Ms before a request, through the installed wait (stopped early by Cancel).
void WaitBeforeRequest(int Ms, const std::atomic<bool>* Cancel);

// One REST client, its request and its response, used by one task for requests in sequence.
// Parameter values go onto the wire exactly as given, never percent-encoded: signed texts must
// match the bytes sent.
class TRESTConnection {
  public:
    explicit TRESTConnection(TCancelFlag Cancel = {});
    ~TRESTConnection();
    TRESTConnection(const TRESTConnection&) = delete;
    TRESTConnection& operator=(const TRESTConnection&) = delete;

    QString BaseURL;
    QString Resource;
    THttpMethod Method = THttpMethod::Get;
    QString ContentType;
    QString Accept;
    QString UserAgent;
    // Redirects are followed within the same host over https only.
    bool FollowRedirects = false;
    // HTTP basic authentication sent with the request itself; none when the user name is empty.
    QString BasicUser;
    QString BasicPassword;

    void ClearParams() { fParams.clear(); }
    void AddParam(const QString& Name, const QString& Value, TParamKind Kind = TParamKind::GetOrPost);
    void ClearAndAddParam(const QString& Name, const QString& Value, TParamKind Kind = TParamKind::GetOrPost);
    // Replaces the one body parameter with the JSON text of Body.
    void AddBody(const TJson& Body);
    const std::vector<TRESTParam>& Params() const { return fParams; }

    // Sends the request. A service that asks to come back later (429, 503) is waited out as its
    // Retry-After says, else 1 s, 2 s and 4 s, and asked again up to BusyRetries times. A transport
    // failure, a status of 500 or more, a 429 still there after the retries, a 418 (the address is
    // banned) or a 451 (refused in this region) throws std::runtime_error naming the status in
    // words; any other status returns the body. Execute gives the body parsed as JSON, or nothing when
    // it is not JSON.
    std::optional<TJson> Execute();
    QString ExecuteString();

    int StatusCode() const { return fStatus; }
    // "HTTP <status> <the first 200 characters of the body>": how an answer that is not JSON is reported.
    QString AnswerSummary() const;
    const QByteArray& ContentBytes() const { return fBody; }
    QString Content() const { return QString::fromUtf8(fBody); }
    const std::optional<TJson>& JSONValue() const { return fJson; }
    QString ResponseHeader(const QString& Name) const; // case-insensitive; empty when absent
    // True once the cancel flag this connection holds is set.
    bool IsCancelled() const { return fCancel && fCancel->load(); }
    // The full URL the last request went to.
    QString LastURL() const { return fLastURL; }

    // Puts the next request's signature in place before each of its attempts: a request asked again
    // after a wait is signed again, with a new nonce or time, as services refuse one used before.
    // What it adds is taken away before the next attempt; it applies to one request only.
    std::function<void(TRESTConnection&)> Sign;
    int BusyRetries = 3;
    // A Retry-After longer than this is not waited for: the request fails at once.
    int LongestRetryWaitMs = 120000;

    // Time-outs in milliseconds.
    long ConnectTimeoutMs = 15000;
    long TotalTimeoutMs = 60000;

  private:
    void Perform();
    // RedirectUrl: where the last answer sent the request, in place of the address it was made of.
    void PerformOnce(const QString& RedirectUrl = {});
    // Follows the answer's redirect while it stays on the same host over https; anything else fails,
    // naming where the service wanted the request to go: the signed headers never reach another host.
    void FollowRedirect();
    int RetryWaitMs(int Attempt) const;

    struct TCurlHandle;
    std::unique_ptr<TCurlHandle> fCurl;
    TCancelFlag fCancel;
    std::vector<TRESTParam> fParams;
    int fStatus = 0;
    QString fStatusText;
    QByteArray fBody;
    std::vector<std::pair<QString, QString>> fHeaders;
    std::optional<TJson> fJson;
    QString fLastURL;
    QString fRedirect; // where a redirect answer points; empty for any other answer
};
