#include "net/RESTConnection.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QLocale>
#include <QTimeZone>
#include <QUrl>
#include <curl/curl.h>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace {

void GlobalInit() {
    static std::once_flag Once;
    std::call_once(Once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t WriteBody(char* Data, size_t Size, size_t Count, void* User) {
    static_cast<QByteArray*>(User)->append(Data, static_cast<qsizetype>(Size * Count));
    return Size * Count;
}

struct THeaderSink {
    std::vector<std::pair<QString, QString>>* Headers;
    QString* StatusText;
};

size_t WriteHeader(char* Data, size_t Size, size_t Count, void* User) {
    auto* Sink = static_cast<THeaderSink*>(User);
    const QString Line = QString::fromLatin1(Data, static_cast<qsizetype>(Size * Count)).trimmed();
    if (Line.startsWith(QStringLiteral("HTTP/"))) {
        // A new response (after a redirect or a 100 Continue) starts a fresh header list.
        Sink->Headers->clear();
        *Sink->StatusText = Line.section(u' ', 1);
    } else if (const qsizetype Colon = Line.indexOf(u':'); Colon > 0) {
        Sink->Headers->emplace_back(Line.left(Colon).trimmed(), Line.mid(Colon + 1).trimmed());
    }
    return Size * Count;
}

int Progress(void* User, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* Cancel = static_cast<const std::atomic<bool>*>(User);
    return Cancel && Cancel->load() ? 1 : 0;
}

QString JoinParams(const std::vector<TRESTParam>& Params) {
    QString Out;
    for (const TRESTParam& P : Params) {
        if (P.Kind != TParamKind::GetOrPost)
            continue;
        if (!Out.isEmpty())
            Out += u'&';
        Out += P.Name + u'=' + P.Value;
    }
    return Out;
}

} // namespace

struct TRESTConnection::TCurlHandle {
    CURL* Handle = nullptr;
    ~TCurlHandle() {
        if (Handle)
            curl_easy_cleanup(Handle);
    }
};

TRESTConnection::TRESTConnection(TCancelFlag Cancel)
    : fCurl(std::make_unique<TCurlHandle>()), fCancel(std::move(Cancel)) {
    GlobalInit();
    fCurl->Handle = curl_easy_init();
    if (!fCurl->Handle)
        throw std::runtime_error("Cannot create an HTTP client");
}

TRESTConnection::~TRESTConnection() = default;

void TRESTConnection::AddParam(const QString& Name, const QString& Value, TParamKind Kind) {
    fParams.push_back({Name, Value, Kind});
}

void TRESTConnection::ClearAndAddParam(const QString& Name, const QString& Value, TParamKind Kind) {
    ClearParams();
    AddParam(Name, Value, Kind);
}

void TRESTConnection::AddBody(const TJson& Body) {
    std::erase_if(fParams, [](const TRESTParam& P) { return P.Kind == TParamKind::RequestBody; });
    fParams.push_back({QString(), QString::fromStdString(Body.dump()), TParamKind::RequestBody});
}

QString TRESTConnection::ResponseHeader(const QString& Name) const {
    for (const auto& [Key, Value] : fHeaders)
        if (Key.compare(Name, Qt::CaseInsensitive) == 0)
            return Value;
    return {};
}

namespace {
std::mutex WaitMutex;
TRequestWait InstalledWait; // empty: DefaultWait

void DefaultWait(int Ms, const std::atomic<bool>* Cancel) {
    // In slices, so that a cancelled update does not sit out a long wait.
    QElapsedTimer Timer;
    Timer.start();
    while (Timer.elapsed() < Ms && !(Cancel && Cancel->load()))
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min<qint64>(50, Ms - Timer.elapsed())));
}

// The words for the statuses that end a request, whatever the body says.
QString StatusWords(int Status) {
    switch (Status) {
    case 418:
        return QStringLiteral("the service has banned this address for sending too many requests");
    case 429:
        return QStringLiteral("too many requests: the service still asked to wait after %1 tries");
    case 451:
        return QStringLiteral("the service refuses requests from this region");
    default:
        return {};
    }
}
} // namespace

void SetRequestWait(TRequestWait Wait) {
    std::lock_guard Lock(WaitMutex);
    InstalledWait = std::move(Wait);
}

void WaitBeforeRequest(int Ms, const std::atomic<bool>* Cancel) {
    TRequestWait WaitFn;
    {
        std::lock_guard Lock(WaitMutex);
        WaitFn = InstalledWait ? InstalledWait : DefaultWait;
    }
    WaitFn(Ms, Cancel);
}

int TRESTConnection::RetryWaitMs(int Attempt) const {
    // Retry-After is seconds or an HTTP date.
    const QString After = ResponseHeader(QStringLiteral("Retry-After")).trimmed();
    bool IsNumber = false;
    const long long Seconds = After.toLongLong(&IsNumber);
    if (IsNumber && Seconds >= 0)
        return static_cast<int>(std::min<long long>(Seconds * 1000, std::numeric_limits<int>::max()));
    // "Sun, 13 Dec 2026 16:50:00 GMT"
    QDateTime At = QLocale::c().toDateTime(QString(After).remove(QStringLiteral(" GMT")),
                                           QStringLiteral("ddd, dd MMM yyyy hh:mm:ss"));
    At.setTimeZone(QTimeZone::utc());
    if (At.isValid())
        return static_cast<int>(std::clamp<qint64>(QDateTime::currentDateTimeUtc().msecsTo(At), 0,
                                                   std::numeric_limits<int>::max()));
    return 1000 << Attempt;
}

void TRESTConnection::Perform() {
    const std::function<void(TRESTConnection&)> SignEach = std::move(Sign);
    Sign = nullptr;
    const size_t Unsigned = fParams.size();
    for (int Attempt = 0;; ++Attempt) {
        if (SignEach) {
            fParams.resize(Unsigned);
            SignEach(*this);
        }
        PerformOnce();
        FollowRedirect();
        if (fStatus != 429 && fStatus != 503)
            break;
        const int Wait = RetryWaitMs(Attempt);
        if (Attempt >= BusyRetries || Wait > LongestRetryWaitMs)
            break;
        WaitBeforeRequest(Wait, fCancel.get());
        if (IsCancelled())
            throw std::runtime_error("Request cancelled");
    }
    if (fStatus >= 500)
        throw std::runtime_error(fStatusText.isEmpty()
                                     ? QStringLiteral("HTTP error %1").arg(fStatus).toStdString()
                                     : fStatusText.toStdString());
    if (fStatus == 418 || fStatus == 429 || fStatus == 451)
        throw std::runtime_error(
            QStringLiteral("HTTP %1: %2")
                .arg(fStatus)
                .arg(fStatus == 429 ? StatusWords(fStatus).arg(BusyRetries + 1) : StatusWords(fStatus))
                .toStdString());
}

void TRESTConnection::PerformOnce(const QString& RedirectUrl) {
    CURL* C = fCurl->Handle;
    curl_easy_reset(C);
    fBody.clear();
    fHeaders.clear();
    fStatus = 0;
    fStatusText.clear();
    fJson.reset();
    fRedirect.clear();

    QString Url = BaseURL;
    if (!Resource.isEmpty()) {
        while (Url.endsWith(u'/'))
            Url.chop(1);
        QString Res = Resource;
        while (Res.startsWith(u'/'))
            Res.remove(0, 1);
        Url += u'/' + Res;
    }
    const QString Query = JoinParams(fParams);
    const TRESTParam* BodyParam = nullptr;
    for (const TRESTParam& P : fParams)
        if (P.Kind == TParamKind::RequestBody)
            BodyParam = &P;

    QByteArray PostData;
    QString Type = ContentType;
    if (Method == THttpMethod::Get || Method == THttpMethod::Delete || BodyParam) {
        if (!Query.isEmpty())
            Url += (Url.contains(u'?') ? u'&' : u'?') + Query;
    }
    if (Method == THttpMethod::Post) {
        if (BodyParam) {
            PostData = BodyParam->Value.toUtf8();
            if (Type.isEmpty())
                Type = QStringLiteral("application/json");
        } else if (!Query.isEmpty()) {
            PostData = Query.toUtf8();
            Type = QStringLiteral("application/x-www-form-urlencoded");
        }
    }
    if (!RedirectUrl.isEmpty())
        Url = RedirectUrl;
    fLastURL = Url;

    const QByteArray UrlBytes = Url.toUtf8();
    curl_easy_setopt(C, CURLOPT_URL, UrlBytes.constData());
    curl_easy_setopt(C, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(C, CURLOPT_CONNECTTIMEOUT_MS, ConnectTimeoutMs);
    curl_easy_setopt(C, CURLOPT_TIMEOUT_MS, TotalTimeoutMs);
    curl_easy_setopt(C, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(C, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(C, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(C, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(C, CURLOPT_FOLLOWLOCATION, 0L); // followed by FollowRedirect, host by host
    curl_easy_setopt(C, CURLOPT_WRITEFUNCTION, WriteBody);
    curl_easy_setopt(C, CURLOPT_WRITEDATA, &fBody);
    THeaderSink Sink{&fHeaders, &fStatusText};
    curl_easy_setopt(C, CURLOPT_HEADERFUNCTION, WriteHeader);
    curl_easy_setopt(C, CURLOPT_HEADERDATA, &Sink);
    curl_easy_setopt(C, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(C, CURLOPT_XFERINFOFUNCTION, Progress);
    curl_easy_setopt(C, CURLOPT_XFERINFODATA, fCancel.get());
    const QByteArray User = BasicUser.toUtf8();
    const QByteArray Password = BasicPassword.toUtf8();
    if (!User.isEmpty()) {
        curl_easy_setopt(C, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
        curl_easy_setopt(C, CURLOPT_USERNAME, User.constData());
        curl_easy_setopt(C, CURLOPT_PASSWORD, Password.constData());
    }
    const QByteArray Agent = UserAgent.toUtf8();
    if (!Agent.isEmpty())
        curl_easy_setopt(C, CURLOPT_USERAGENT, Agent.constData());

    switch (Method) {
    case THttpMethod::Get:
        curl_easy_setopt(C, CURLOPT_HTTPGET, 1L);
        break;
    case THttpMethod::Post:
        curl_easy_setopt(C, CURLOPT_POST, 1L);
        curl_easy_setopt(C, CURLOPT_POSTFIELDSIZE, static_cast<long>(PostData.size()));
        curl_easy_setopt(C, CURLOPT_POSTFIELDS, PostData.constData());
        break;
    case THttpMethod::Delete:
        curl_easy_setopt(C, CURLOPT_CUSTOMREQUEST, "DELETE");
        break;
    }

    struct TSlist {
        curl_slist* List = nullptr;
        ~TSlist() { curl_slist_free_all(List); }
        void Add(const QString& Line) { List = curl_slist_append(List, Line.toUtf8().constData()); }
    } Headers;
    if (!Type.isEmpty())
        Headers.Add(QStringLiteral("Content-Type: ") + Type);
    else if (Method == THttpMethod::Post)
        Headers.Add(QStringLiteral("Content-Type:")); // an empty POST says no type; curl would add one
    if (!Accept.isEmpty())
        Headers.Add(QStringLiteral("Accept: ") + Accept);
    Headers.Add(QStringLiteral("Expect:")); // no 100-continue round trip for larger bodies
    for (const TRESTParam& P : fParams)
        if (P.Kind == TParamKind::HttpHeader)
            Headers.Add(P.Name + QStringLiteral(": ") + P.Value);
    curl_easy_setopt(C, CURLOPT_HTTPHEADER, Headers.List);

    char ErrorText[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(C, CURLOPT_ERRORBUFFER, ErrorText);
    const CURLcode Code = curl_easy_perform(C);
    curl_easy_setopt(C, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(C, CURLOPT_HEADERDATA, nullptr);
    if (Code != CURLE_OK) {
        if (Code == CURLE_ABORTED_BY_CALLBACK)
            throw std::runtime_error("Request cancelled");
        const std::string Message = ErrorText[0] ? ErrorText : curl_easy_strerror(Code);
        throw std::runtime_error(Message);
    }
    long Status = 0;
    curl_easy_getinfo(C, CURLINFO_RESPONSE_CODE, &Status);
    fStatus = static_cast<int>(Status);
    if (FollowRedirects &&
        (fStatus == 301 || fStatus == 302 || fStatus == 303 || fStatus == 307 || fStatus == 308)) {
        char* Location = nullptr;
        if (curl_easy_getinfo(C, CURLINFO_REDIRECT_URL, &Location) == CURLE_OK && Location)
            fRedirect = QString::fromUtf8(Location);
    }
    fJson = TJson::parse(fBody.constBegin(), fBody.constEnd(), nullptr, false);
    if (fJson->is_discarded())
        fJson.reset();
}

void TRESTConnection::FollowRedirect() {
    for (int Hops = 0; !fRedirect.isEmpty(); ++Hops) {
        const QUrl From(fLastURL), To(fRedirect);
        if (To.scheme() != QStringLiteral("https") ||
            To.host().compare(From.host(), Qt::CaseInsensitive) != 0 ||
            To.port(443) != From.port(From.scheme() == QStringLiteral("https") ? 443 : 80) || Hops >= 5)
            throw std::runtime_error(
                QStringLiteral("The service sent the request on to %1; it is not followed: "
                               "requests go only to the same host over https")
                    .arg(fRedirect)
                    .toStdString());
        PerformOnce(fRedirect);
    }
}

QString TRESTConnection::AnswerSummary() const {
    return QStringLiteral("HTTP %1 %2").arg(fStatus).arg(Content().left(200));
}

std::optional<TJson> TRESTConnection::Execute() {
    Perform();
    return fJson;
}

QString TRESTConnection::ExecuteString() {
    Perform();
    return Content();
}
