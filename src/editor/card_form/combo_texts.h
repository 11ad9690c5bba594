#pragma once

#include <QString>

// The description of an output profile (item index of RelayComboBox1/2);
// empty for an index the list does not have.
QString RelayProfileDescription(int item);

inline constexpr int kRelayProfileCount = 7;
