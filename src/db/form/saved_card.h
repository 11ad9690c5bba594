// The card the main window stores when it shows a card and the operator saves
// it untouched: the round trip through the form's boxes, lists and ticks.
// Commands that store cards store this one, so the window, the sheet and the
// device all see the same values.
#pragma once

#include "db/card/card.h"

// `card` (a card in use) as the window's save would store it after showing it:
// - a number shown in place of zero is stored (RCControl 0 as 120,
//   BalCritical 0 as 10, TimeEth and TimeGsm 0 as 60);
// - the balance phones are empty while the balance check is off;
// - a GSM address is its four boxes joined by dots (an empty one becomes "...");
// - the MAC starts with 00; UseSim, BalEnable and Version are what the ticks
//   and the firmware list give (a generation other than 1 is "43.33 и выше");
// - a list item the list lacks is stored as 255; option bits without a box,
//   the PPPoE texts no box shows, the image tail and the reserved bytes are zero;
// - texts end at their first NUL.
// The change date, the programming date and both IDs are kept. One deliberate
// difference, as in CardFormValuesOf: a pass-through loop behind a loop 1 that
// is no entrance loop is kept, for the save test to refuse, where the window
// would quietly set it to 0.
SettingsEntry_v20 CardAsSaved(const SettingsEntry_v20& card);
