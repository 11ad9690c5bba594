#include "editor/app/start_up.h"

#include <exception>
#include <filesystem>

#include "editor/app/editor_application.h"
#include "editor/shared/prompts.h"
#include "editor/read_back/tform2.h"

std::unique_ptr<TForm1> StartWindows(Prompts& prompts) {
    try {
        auto form1 = std::make_unique<TForm1>(prompts);
        auto* form2 = new TForm2(form1.get());
        form2->hide();
        return form1;
    } catch (const std::filesystem::filesystem_error& e) {
        // The library's own wording is English; the operator reads Russian.
        prompts.message(QString::fromUtf8(kErrorReportCaption), QStringLiteral("Не удалось открыть файл \"%1\": %2")
                                                                    .arg(QString::fromStdString(e.path1().string()),
                                                                         QString::fromStdString(e.code().message())));
        return nullptr;
    } catch (const std::exception& e) {
        prompts.message(QString::fromUtf8(kErrorReportCaption), QString::fromUtf8(e.what()));
        return nullptr;
    }
}
