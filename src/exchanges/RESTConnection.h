#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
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

    // Sends the request. A transport failure or a status of 500 or more throws std::runtime_error with
    // the client's message; any other status returns the body. Execute gives the body parsed as JSON,
    // or nothing when it is not JSON.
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

    // Time-outs in milliseconds.
    long ConnectTimeoutMs = 15000;
    long TotalTimeoutMs = 60000;

  private:
    void Perform();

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
};
