// How a card's texts and dates read on paper, the same on every printout.
#pragma once

#include <QString>
#include <string_view>

// Control characters print as the escapes the CLI shows, so a text cannot
// break the layout or hide part of itself.
QString PrintedCardText(std::string_view cp1251);
// A date as printouts give it; "—" for one never set.
QString PrintedDate(double days);
