#include "exchanges/RequestToolkit.h"

#include <QDateTime>
#include <atomic>

void AddQueryParam(TRESTConnection& C, const QString& Name, QString& Query, const QString& Value) {
    C.AddParam(Name, Value, TParamKind::GetOrPost);
    if (!Query.isEmpty())
        Query += u'&';
    Query += Name + u'=' + Value;
}

QString MicrosecondNonce() {
    static std::atomic<std::int64_t> Last{0};
    const std::int64_t Now = QDateTime::currentMSecsSinceEpoch() * 1000;
    std::int64_t Seen = Last.load();
    std::int64_t Next = 0;
    do
        Next = std::max(Now, Seen + 1);
    while (!Last.compare_exchange_weak(Seen, Next));
    return QString::number(Next);
}

std::int64_t UnixNow() {
    return static_cast<std::int64_t>(std::llround((NowUTC() - UnixDateDelta) * 86400.0));
}
