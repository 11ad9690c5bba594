// The database file: N cards followed by the template card, recognised by its
// size alone; files of the previous release (784-byte cards, 353-byte template)
// are converted card by card on load and never written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <stdexcept>
#include <string>

#include "db/card/card.h"

inline constexpr const char* kDatabaseFileName = "ProgInfo_20.9KT";
inline constexpr const char* kLegacyDatabaseFileName = "ProgInfo_18.9KT";
inline constexpr std::size_t kLegacyCardSize = 784;
inline constexpr std::size_t kLegacyTemplateSize = 353;

inline constexpr const char* kErrorCaption = "Ошибка";
inline constexpr const char* kDiskWriteError = "Ошибка записи на диск";

// How a file operation shows its own failure (caption, text); the window
// supplies a message box, the CLI standard error.
using ErrorReport = std::function<void(const std::string& caption, const std::string& text)>;

// An existing database file that the system refuses to open. Not a "false"
// result: the caller reports it.
class CardFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// True when a file of `size` bytes is in the previous release's layout; a
// size that fits both layouts is legacy.
bool IsLegacyLayoutSize(std::uint64_t size);

// Reads `name` into the first slots of `table` and into `templ`. False when
// there is no file, its size fits neither layout, or a read comes short.
// Throws CardFileError when an existing file cannot be opened or is not a
// regular file (a FIFO, a device, a folder).
bool LoadCardFile(const std::filesystem::path& name, SettingsEntry_v20* table, int capacity, SettingsEntry_v20& templ);

// The body of LoadCardFile over any stream of the given size; a stream that
// delivers less than `size` promises is a short read.
bool LoadCardStream(std::istream& in, std::uint64_t size, SettingsEntry_v20* table, int capacity,
                    SettingsEntry_v20& templ);

// Converts one legacy card (784 bytes) found in slot `slot`.
SettingsEntry_v20 ConvertLegacyCard(const std::uint8_t* legacy, std::uint32_t slot);

// Converts the legacy template (353 bytes).
SettingsEntry_v20 ConvertLegacyTemplate(const std::uint8_t* legacy);

// Writes `count` cards and the template card to `name` under the rules of
// WriteFileSafely: a failure at any point, or a target that may not be
// replaced, leaves the previous file whole, reports "Ошибка записи на диск"
// once through `report` and returns false.
bool SaveCardFile(const std::filesystem::path& name, const SettingsEntry_v20* table, int count,
                  const SettingsEntry_v20& templ, const ErrorReport& report);
