#include "util/LocaleFormats.h"

#include <QLocale>
#include <QRegularExpression>

QString ShortDateFormat() {
    QString F = QLocale().dateFormat(QLocale::ShortFormat);
    static const QRegularExpression Years(QStringLiteral("y+"));
    F.replace(Years, QStringLiteral("yyyy"));
    return F;
}

QString LongTimeFormat() {
    QString F = QLocale().timeFormat(QLocale::LongFormat);
    // Drop the zone and the blanks or separators that lead up to it.
    static const QRegularExpression Zone(QStringLiteral("\\s*\\(?t+\\)?"));
    F.remove(Zone);
    return F.trimmed();
}

QString FormatDateTimeLocale(TDateTime Value, bool OmitMidnight) {
    QDate Date;
    QTime Time;
    DecodeDateTime(Value, Date, Time);
    const QLocale L;
    QString Text = L.toString(Date, ShortDateFormat());
    if (!(OmitMidnight && Time.msecsSinceStartOfDay() == 0))
        Text += u' ' + L.toString(Time, LongTimeFormat());
    return Text;
}
