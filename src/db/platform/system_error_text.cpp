/*
 * Turns an error into Russian text by narrowing it step by step: an exception to its error code,
 * the code to its number, the number to a fixed phrase. Each step adds what it alone knows, such
 * as the paths or the category, and falls back to a general form when the next has no answer.
 */
#include "db/platform/system_error_text.h"

#include <cerrno>

namespace {

// A null result means there is no phrase for the number, and the caller then shows the number
// itself.
const char* KnownErrorText(int error) {
    switch (error) {
        case EACCES: return "Отказано в доступе";
        case EPERM: return "Операция не разрешена";
        case ENOENT: return "Нет такого файла или папки";
        case ENOTDIR: return "Часть пути — не папка";
        case EISDIR: return "Это папка";
        case EEXIST: return "Файл уже существует";
        case ENOSPC: return "На диске нет места";
        case EDQUOT: return "Превышена дисковая квота";
        case EROFS: return "Файловая система только для чтения";
        case EMFILE: return "Программа открыла слишком много файлов";
        case ENFILE: return "В системе открыто слишком много файлов";
        case ENAMETOOLONG: return "Слишком длинное имя файла";
        case ELOOP: return "Слишком много символических ссылок подряд (ссылка по кругу?)";
        case EIO: return "Ошибка ввода-вывода";
        case EBUSY: return "Устройство или файл занято";
        case ETXTBSY: return "Файл занят: он выполняется как программа";
        case EXDEV: return "Файлы на разных файловых системах";
        case ENOTEMPTY: return "Папка не пуста";
        case EFBIG: return "Файл слишком большой";
        case EINVAL: return "Недопустимый аргумент";
        default: return nullptr;
    }
}

}  // namespace

std::string SystemErrorText(int error) {
    if (const char* text = KnownErrorText(error)) return text;
    return "Системная ошибка " + std::to_string(error);
}

std::string SystemErrorText(const std::error_code& error) {
    // On POSIX both categories carry errno values, so the table fits them; the same number in
    // another category means something else.
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return SystemErrorText(error.value());
    return "Ошибка " + std::to_string(error.value()) + " (" + error.category().name() + ")";
}

std::string SystemErrorText(const std::filesystem::filesystem_error& error) {
    std::string paths;
    // The exception holds empty paths for those it was not given. For a and b the loop builds
    // "«a», «b»"; with neither, the text stands without a colon.
    for (const std::filesystem::path* path : {&error.path1(), &error.path2()}) {
        if (path->empty()) continue;
        paths += (paths.empty() ? "«" : ", «") + path->string() + "»";
    }
    const std::string text = SystemErrorText(error.code());
    return paths.empty() ? text : paths + ": " + text;
}

std::string ErrorTextOf(const std::exception& error) {
    // filesystem_error derives from system_error, so it is tested first; the other way round its
    // paths would be lost.
    if (const auto* files = dynamic_cast<const std::filesystem::filesystem_error*>(&error))
        return SystemErrorText(*files);
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) return SystemErrorText(system->code());
    return error.what();
}
