#include "db/history/device_state.h"

#include "db/card/day_count.h"

bool IsDateSet(double days) { return days >= 0.001 && LocalFromDayCount(days).has_value(); }

DeviceState DeviceStateOf(const SettingsEntry_v20& card) {
    const double progDate = card.ProgDate;
    const double editDate = card.EditDate;
    if (!IsDateSet(progDate)) return DeviceState::Never;
    // An edit date that is no date (NaN) cannot be later: the card counts as programmed.
    return editDate > progDate ? DeviceState::Changed : DeviceState::Programmed;
}

bool NeedsProgramming(DeviceState state) { return state != DeviceState::Programmed; }

std::string_view DeviceStateTitle(DeviceState state) {
    switch (state) {
        case DeviceState::Never: return "Не программировалась";
        case DeviceState::Changed: return "Изменена после программирования";
        case DeviceState::Programmed: break;
    }
    return "Запрограммирована";
}

std::string_view DeviceStateKey(DeviceState state) {
    switch (state) {
        case DeviceState::Never: return "never";
        case DeviceState::Changed: return "changed";
        case DeviceState::Programmed: break;
    }
    return "programmed";
}
