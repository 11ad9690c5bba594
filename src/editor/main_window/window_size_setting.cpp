/*
 * Stores a size and a maximized flag as two keys in the user's settings; the size decides whether
 * anything counts as remembered.
 */
#include "editor/main_window/window_size_setting.h"

#include "editor/shared/user_settings.h"

namespace {

constexpr const char* kSizeKey = "TForm1/size";
constexpr const char* kMaximizedKey = "TForm1/maximized";

}  // namespace

std::optional<WindowSizeSetting> RememberedWindowSize() {
    const std::unique_ptr<QSettings> settings = UserSettings();
    const QSize size = settings->value(QLatin1String(kSizeKey)).toSize();
    // A missing key converts to an invalid QSize, so a first start ends here.
    if (!size.isValid()) return std::nullopt;
    return WindowSizeSetting{size, settings->value(QLatin1String(kMaximizedKey)).toBool()};
}

void RememberWindowSize(const WindowSizeSetting& setting) {
    const std::unique_ptr<QSettings> settings = WritableUserSettings();
    if (!settings) return;
    settings->setValue(QLatin1String(kSizeKey), setting.size);
    settings->setValue(QLatin1String(kMaximizedKey), setting.maximized);
    // Writes now instead of leaving it to the QSettings destructor.
    settings->sync();
}
