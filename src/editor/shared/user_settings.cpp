#include "editor/shared/user_settings.h"

#include <filesystem>
#include <system_error>

#include "db/platform/file_system.h"
#include "editor/shared/local_path.h"

std::unique_ptr<QSettings> UserSettings() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("uoo9kt"),
                                       QStringLiteral("uoo9kt"));
}

std::unique_ptr<QSettings> WritableUserSettings() {
    std::unique_ptr<QSettings> settings = UserSettings();
    const std::filesystem::path file = LocalPath(settings->fileName());
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    // QSettings keeps the mode of the file it replaces, so the file unit makes a new one first.
    if (KindOfFile(file) == FileKind::Missing && !WriteFileSafely(file, {})) return nullptr;
    if (!CanWriteFile(file)) return nullptr;
    return settings;
}
