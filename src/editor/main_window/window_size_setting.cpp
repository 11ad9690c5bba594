#include "editor/main_window/window_size_setting.h"

#include <QSettings>
#include <filesystem>
#include <system_error>

#include "db/platform/file_system.h"
#include "editor/shared/local_path.h"

namespace {

constexpr const char* kSizeKey = "TForm1/size";
constexpr const char* kMaximizedKey = "TForm1/maximized";

}  // namespace

std::optional<WindowSizeSetting> RememberedWindowSize() {
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("uoo9kt"),
                             QStringLiteral("uoo9kt"));
    const QSize size = settings.value(QLatin1String(kSizeKey)).toSize();
    if (!size.isValid()) return std::nullopt;
    return WindowSizeSetting{size, settings.value(QLatin1String(kMaximizedKey)).toBool()};
}

void RememberWindowSize(const WindowSizeSetting& setting) {
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("uoo9kt"), QStringLiteral("uoo9kt"));
    const std::filesystem::path file = LocalPath(settings.fileName());
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // QSettings keeps the mode of the file it replaces, so the file unit makes a new one first.
    if (KindOfFile(file) == FileKind::Missing && !WriteFileSafely(file, {})) return;
    if (!CanWriteFile(file)) return;
    settings.setValue(QLatin1String(kSizeKey), setting.size);
    settings.setValue(QLatin1String(kMaximizedKey), setting.maximized);
    settings.sync();
}
