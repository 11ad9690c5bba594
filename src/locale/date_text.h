#pragma once

#include <QLocale>
#include <QString>

// A card date in the regional form: short date, a space, the long time
// without its time zone; no time part at exactly midnight. Empty for a date
// outside the years 1 to 9999 or not finite.
QString DayCountText(double days, const QLocale& locale = QLocale::system());

// A date as the printouts give it, the same in every locale: "16.12.2026 11:02",
// no time part at exactly midnight. Empty where DayCountText is.
QString DocumentDateText(double days);
