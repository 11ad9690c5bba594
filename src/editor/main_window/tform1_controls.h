// Groups of the main window's controls that the handlers walk in a fixed
// order; resolved once by object name.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <array>
#include <vector>

#include "editor/main_window/tform1.h"

using OctetBoxes = std::array<QLineEdit*, 4>;

struct TForm1::Controls {
    OctetBoxes GateIP1, GateIP2, Mask, IPLoc, IPRem1, IPRem2, Ip1Gsm, Ip2Gsm;
    std::array<QLineEdit*, 6> Mac;
    std::array<QComboBox*, 6> Cord;
    std::array<QComboBox*, 2> Relay;
    // The boxes of each SIM's fields, which its "ВКЛ" box switches.
    std::array<std::vector<QLineEdit*>, 2> SimFields;
    std::array<QLineEdit*, 5> BalanceFields;
};
