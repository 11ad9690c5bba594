// The operator's names of the values a card keeps as list positions (loop
// types, output profiles, the OK output, the firmware), UTF-8. The window
// fills its drop-down lists from them and the printouts name values by them,
// so a value reads the same on screen and on paper.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Loop 1 (`Cord` byte 0): its last item is the entrance loop.
inline constexpr std::array<std::string_view, 6> kFirstLoopItems = {
    "Отключен", "Охранный шлейф", "Пожарный шлейф", "Шлейф КТС", "Управляющий шлейф", "Входной охранный шлейф",
};

inline constexpr std::size_t kEntranceLoopItem = 5;

// Loops 2 to 6: item 5 is a separator line, not a loop type.
inline constexpr std::array<std::string_view, 7> kOtherLoopItems = {
    "Отключен",
    "Охранный шлейф",
    "Пожарный шлейф",
    "Шлейф КТС",
    "Управляющий шлейф",
    "---------------------------",
    "Проходной охранный шлейф",
};
inline constexpr std::size_t kLoopSeparatorItem = 5;

// Outputs "Out1" and "Out2" (`Relay`): the profile names and what each does.
inline constexpr std::array<std::string_view, 7> kRelayProfileNames = {
    "Выключен",     "Тревога (Свет)",         "Тревога (Звук)",         "Пожар (Свет)",
    "Пожар (Звук)", "Тревога + Пожар (Свет)", "Тревога + Пожар (Звук)",
};
inline constexpr std::array<std::string_view, 7> kRelayProfileDescriptions = {
    "Выход всегда находится в режиме «Выключен»",
    "Когда УОО без охраны выход находится в режиме «Выключен». Выход находится в режиме «Включен», когда УОО "
    "на охране без состояния тревоги. В состоянии  «Тревога» выход находится в режиме «Долгое мигание».",
    "Выход находится в режиме «Выключен», если УОО снято с охраны или находится на охране без тревоги. Выход "
    "находится в режиме «Включен» на 4 минуты, если УОО в состоянии «Тревога». В состоянии «Тревога»  "
    "выключение выхода до истечения таймера 4-х минут производится снятием УОО с охраны с ПЦН.",
    "При отсутствии состояния «Пожар» выход находится в режиме «Короткое мигание». В состоянии «Пожар» выход "
    "находится в режиме «Долгое мигание».",
    "При отсутствии состояния «Пожар» выход находится в режиме «Выключен». В состоянии «Пожар» выход находится "
    "в режиме «Включен» на 4 минуты. Перевод выхода в режим «Выключен» до истечения 4-х минут производится "
    "кнопкой «Контроль».",
    "В состоянии без охраны и отсутствии пожара выход находится в режиме «Короткое мигание». На охране при "
    "отсутствии тревоги и пожара выход находится в режиме «Включен». В состояниях «Тревога» или «Пожар» выход "
    "находится в режиме «Долгое мигание».",
    "При отсутствии состояния «Пожар» или когда УОО не под охраной или когда УОО на охране без тревоги выход "
    "находится в режиме «Выключен». В состоянии «Пожар» или в состоянии «Тревога»  выход находится в режиме "
    "«Включен» на 4 минуты. Перевести включенный выход в режим «Выключен» до истечения 4-х минут в состоянии "
    "«Пожар» можно кнопкой «Контроль».",
};

// The OK output (`ZumProf`).
inline constexpr std::array<std::string_view, 2> kOkProfileNames = {"Пожар", "Сброс Eth-роутера"};

// The firmware (`Version` 1 and 2, list items 0 and 1).
inline constexpr std::array<std::string_view, 2> kFirmwareNames = {"43.28 - 43.32", "43.33 и выше"};

// The item of `list` at `value`, or empty for a value the list does not have.
template <std::size_t N>
constexpr std::string_view ChoiceText(const std::array<std::string_view, N>& list, std::size_t value) {
    return value < N ? list[value] : std::string_view();
}
