/*
 * Converts raw card texts and dates into the strings a printout shows, escaping control characters
 * after the conversion to UTF-8.
 */
#include "print/printed_text.h"

#include "db/card/cp1251.h"
#include "db/card/text_escape.h"
#include "db/history/device_state.h"
#include "locale/date_text.h"
#include "locale/utf8_text.h"

QString PrintedCardText(std::string_view cp1251) { return Utf8(EscapeControls(Cp1251ToUtf8(cp1251))); }

QString PrintedDate(double days) { return IsDateSet(days) ? DocumentDateText(days) : QStringLiteral("—"); }
