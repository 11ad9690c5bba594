// What the operator chose for a printout, and the moment it is printed.
#pragma once

#include "db/history/device_state.h"

struct PrintOptions {
    // PINs, PUKs and passwords in clear instead of the mask.
    bool showSecrets = false;
    // A day count, as card dates are: the footer names it.
    double printedAt = 0;
    // The runs the change journal records, for the device state; nullptr:
    // the cards' own dates decide.
    const ProgrammedDevices* devices = nullptr;
};

// The device state a printout shows for `card`.
inline DeviceStatus PrintedStatus(const SettingsEntry_v20& card, const PrintOptions& options) {
    return options.devices != nullptr ? DeviceStatusOf(card, *options.devices) : DeviceStatusOf(card, nullptr);
}
