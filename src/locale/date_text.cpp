/*
 * Turns day counts into text by way of LocalFromDayCount, in a locale's form or in a fixed one.
 * Both give an empty string when that conversion yields nothing.
 */
#include "date_text.h"

#include <QDate>
#include <QTime>

#include "db/card/day_count.h"

namespace {

QString LongTimeFormatWithoutZone(const QLocale& locale) {
    QString format = locale.timeFormat(QLocale::LongFormat);
    // In a QLocale time format "t" stands for the zone; trimming then drops the space it leaves,
    // so "H:mm:ss t" becomes "H:mm:ss".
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

QString DocumentDateText(double days) {
    const std::optional<LocalDateTime> shown = LocalFromDayCount(days);
    if (!shown) return {};
    const LocalDateTime& t = *shown;
    QString date = QString::asprintf("%02d.%02d.%04d", t.day, t.month, t.year);
    // Milliseconds count too: one millisecond past midnight still prints " 00:00".
    if (t.hour == 0 && t.minute == 0 && t.second == 0 && t.millisecond == 0) return date;
    return date + QString::asprintf(" %02d:%02d", t.hour, t.minute);
}
