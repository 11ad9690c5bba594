/*
 * Builds the windows and enters the data folder, turning failures into a message and a null or
 * false result, so callers need only test what they get. Both window starters pass Started a
 * callable that constructs TForm1; Started runs it inside its try block.
 */
#include "editor/app/start_up.h"

#include <exception>
#include <filesystem>

#include "db/platform/system_error_text.h"
#include "db/storage/data_folder.h"
#include "editor/app/editor_application.h"
#include "editor/shared/prompts.h"
#include "editor/read_back/tform2.h"

namespace {

template <typename MakeWindow>
std::unique_ptr<TForm1> Started(Prompts& prompts, MakeWindow&& makeWindow) {
    try {
        std::unique_ptr<TForm1> form1 = makeWindow();
        // If this throws, unwinding destroys form1 before the handler shows its message.
        auto* form2 = new TForm2(form1.get());
        form2->hide();
        return form1;
    } catch (const std::filesystem::filesystem_error& e) {
        // filesystem_error is itself a std::exception, so this handler must stay first for the
        // message to name the file.
        prompts.message(QString::fromUtf8(kErrorReportCaption),
                        QStringLiteral("Не удалось открыть файл \"%1\": %2")
                            .arg(QString::fromStdString(e.path1().string()),
                                 QString::fromStdString(SystemErrorText(e.code()))));
        return nullptr;
    } catch (const std::exception& e) {
        prompts.message(QString::fromUtf8(kErrorReportCaption), QString::fromStdString(ErrorTextOf(e)));
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<TForm1> StartWindows(Prompts& prompts) {
    return Started(prompts, [&prompts] { return std::make_unique<TForm1>(prompts); });
}

std::unique_ptr<TForm1> StartServerWindows(Prompts& prompts, ServerSession session) {
    // Capturing the session by reference is enough, because Started calls the lambda once, before
    // it returns.
    return Started(prompts, [&prompts, &session] { return std::make_unique<TForm1>(prompts, std::move(session)); });
}

bool EnterDataFolderOrTell(const std::filesystem::path& folder, Prompts& prompts) {
    try {
        EnterDataFolder(folder);
        return true;
    } catch (const std::filesystem::filesystem_error& e) {
        // Only filesystem errors become an answer here; other exceptions go on to the caller.
        prompts.message(QString::fromUtf8(kErrorReportCaption),
                        QStringLiteral("Не удалось открыть папку данных \"%1\": %2")
                            .arg(QString::fromStdString(folder.string()),
                                 QString::fromStdString(SystemErrorText(e.code()))));
        return false;
    }
}
