// The system's error numbers in the operator's words: Russian whatever the
// locale, the file named wherever the error knew it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <future>
#include <stdexcept>
#include <system_error>

#include "db/platform/system_error_text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

bool HasLatinLetter(const std::string& text) {
    for (const char c : text)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    return false;
}

// The errors a file operation meets, each with words of its own.
TEST(SystemErrorText, TheErrorsOfFileOperationsReadRussian) {
    const struct {
        int error;
        const char* text;
    } cases[] = {
        {EACCES, "Отказано в доступе"},
        {EPERM, "Операция не разрешена"},
        {ENOENT, "Нет такого файла или папки"},
        {ENOTDIR, "Часть пути — не папка"},
        {EISDIR, "Это папка"},
        {EEXIST, "Файл уже существует"},
        {ENOSPC, "На диске нет места"},
        {EDQUOT, "Превышена дисковая квота"},
        {EROFS, "Файловая система только для чтения"},
        {EMFILE, "Программа открыла слишком много файлов"},
        {ENFILE, "В системе открыто слишком много файлов"},
        {ENAMETOOLONG, "Слишком длинное имя файла"},
        {ELOOP, "Слишком много символических ссылок подряд (ссылка по кругу?)"},
        {EIO, "Ошибка ввода-вывода"},
        {EBUSY, "Устройство или файл занято"},
        {ETXTBSY, "Файл занят: он выполняется как программа"},
        {EXDEV, "Файлы на разных файловых системах"},
        {ENOTEMPTY, "Папка не пуста"},
        {EFBIG, "Файл слишком большой"},
        {EINVAL, "Недопустимый аргумент"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SystemErrorText(c.error), c.text) << c.error;
        EXPECT_EQ(SystemErrorText(std::error_code(c.error, std::generic_category())), c.text) << c.error;
        EXPECT_EQ(SystemErrorText(std::error_code(c.error, std::system_category())), c.text) << c.error;
    }
    // Any other number: a Russian text with the number, for support to look up.
    EXPECT_EQ(SystemErrorText(EPROTO), "Системная ошибка " + std::to_string(EPROTO));
    for (int error = 1; error < 134; ++error) EXPECT_FALSE(HasLatinLetter(SystemErrorText(error))) << error;
    // An error of another kind than the system's says which.
    EXPECT_EQ(SystemErrorText(std::make_error_code(std::future_errc::no_state)),
              "Ошибка " + std::to_string(static_cast<int>(std::future_errc::no_state)) + " (future)");
}

class SystemErrorOfAFileTest : public TempDirTest {};

// What the library throws keeps its paths; any other exception keeps its text.
TEST_F(SystemErrorOfAFileTest, AnEscapedErrorNamesItsFiles) {
    std::ofstream("plain") << "x";
    try {
        fs::create_directories("plain/data");
        FAIL() << "a folder was made under a file";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(SystemErrorText(e), "«plain/data»: Часть пути — не папка");
        EXPECT_EQ(ErrorTextOf(e), "«plain/data»: Часть пути — не папка");
    }
    try {
        fs::rename("absent", "elsewhere");
        FAIL() << "a missing file was renamed";
    } catch (const fs::filesystem_error& e) {
        EXPECT_EQ(ErrorTextOf(e), "«absent», «elsewhere»: Нет такого файла или папки");
    }
    EXPECT_EQ(ErrorTextOf(std::system_error(std::error_code(ENOSPC, std::generic_category()), "write")),
              "На диске нет места");
    EXPECT_EQ(ErrorTextOf(std::runtime_error("Ошибка записи на диск")), "Ошибка записи на диск");
}

}  // namespace
