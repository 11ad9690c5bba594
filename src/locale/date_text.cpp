#include "date_text.h"

#include <QDate>
#include <QTime>

#include "db/day_count.h"

namespace {

QString LongTimeFormatWithoutZone(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    format.remove(QLatin1Char('t'));
    return format.trimmed();
}

}  // namespace

QString DayCountText(double days, const QLocale& locale) {
    const std::optional<LocalDateTime> shown = LocalFromDayCount(days);
    if (!shown) return {};
    const LocalDateTime& t = *shown;
    QDate date(t.year, t.month, t.day);
    QString text = locale.toString(date, QLocale::ShortFormat);
    if (t.hour == 0 && t.minute == 0 && t.second == 0 && t.millisecond == 0) return text;
    QTime time(t.hour, t.minute, t.second, t.millisecond);
    return text + QLatin1Char(' ') + locale.toString(time, LongTimeFormatWithoutZone(locale));
}

QString DayCountIso(double days) {
    const std::optional<LocalDateTime> shown = LocalFromDayCount(days);
    if (!shown) return {};
    const LocalDateTime& t = *shown;
    return QStringLiteral("%1-%2-%3T%4:%5:%6")
        .arg(t.year, 4, 10, QLatin1Char('0'))
        .arg(t.month, 2, 10, QLatin1Char('0'))
        .arg(t.day, 2, 10, QLatin1Char('0'))
        .arg(t.hour, 2, 10, QLatin1Char('0'))
        .arg(t.minute, 2, 10, QLatin1Char('0'))
        .arg(t.second, 2, 10, QLatin1Char('0'));
}
