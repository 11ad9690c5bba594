#pragma once

#include <filesystem>

#include "db/card/card.h"
#include "db/storage/card_file.h"

// Writes "KodUoo;NCard;Object;SIM1_ID;SIM2_ID" and one line per card in use
// among the first `count` slots, texts as the Windows-1251 bytes they are,
// CR LF line ends, no quoting, under the rules of WriteFileSafely. On failure
// reports "Ошибка записи на диск" once and returns false.
bool WriteCsvFile(const std::filesystem::path& name, const SettingsEntry_v20* cards, int count,
                  const ErrorReport& report);
