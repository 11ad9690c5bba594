// Printing: the selected card's sheet on a printer or as a PDF file, and the
// list of the devices to visit as a PDF file.
#include <QAction>
#include <QMenu>
#include <QPrinter>
#include <QToolButton>
#include <filesystem>

#include "db/storage/card_file.h"
#include "editor/shared/prompts.h"
#include "editor/main_window/tform1.h"
#include "editor/main_window/card_list_model.h"
#include "print/card_sheet.h"
#include "print/pdf_output.h"
#include "db/storage/visit_cards.h"
#include "ui_tform1.h"
#include "editor/shared/local_path.h"

namespace {

constexpr const char* kPdfDialogTitle = "Сохранение файла PDF";
constexpr const char* kPrinterFailedText = "Принтер недоступен: карточка не напечатана.";

QAction* AddAction(QMenu* menu, const char* name, const char* caption) {
    QAction* action = menu->addAction(QString::fromUtf8(caption));
    action->setObjectName(QString::fromUtf8(name));
    return action;
}

QString CardPdfName(const SettingsEntry_v20& card) {
    return QStringLiteral("Card_%1.pdf").arg(std::uint32_t(card.KodUoo));
}

// Writes the PDF and tells the operator where it went: a file dialog's
// folder is easily overlooked.
void SavePdf(Prompts& prompts, const QString& name, const QByteArray& pdf, const ErrorReport& report) {
    const std::filesystem::path file = LocalPath(name);
    if (!WritePdfFile(file, pdf, report)) return;
    std::error_code error;
    const std::filesystem::path shown = std::filesystem::absolute(file, error);
    prompts.message(
        QString::fromUtf8(kPdfDialogTitle),
        QStringLiteral("Файл PDF сохранён: %1").arg(QString::fromStdString((error ? file : shown).string())));
}

}  // namespace

void TForm1::ConnectPrinting() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("printPopup"));
    QAction* print = AddAction(menu, "printAction", "Печать...");
    QAction* pdf = AddAction(menu, "pdfAction", "Сохранить в PDF...");
    menu->addSeparator();
    secretsAction_ = AddAction(menu, "secretsAction", "С паролями");
    secretsAction_->setCheckable(true);
    ui_->PrintBtn->setMenu(menu);
    connect(ui_->PrintBtn, &QToolButton::clicked, this, &TForm1::PrintBtnClick);
    connect(print, &QAction::triggered, this, &TForm1::PrintBtnClick);
    connect(pdf, &QAction::triggered, this, &TForm1::pdfActionClick);
    QAction* visits = dbActionsPopup->findChild<QAction*>(QStringLiteral("visitsAction"));
    Q_ASSERT(visits);
    connect(visits, &QAction::triggered, this, &TForm1::visitsActionClick);
}

// Browse mode only, with no run going and a card in the selected slot.
void TForm1::UpdatePrintButton() {
    ui_->PrintBtn->setEnabled(!EditMode && !ProgRunning && !ReadRunning && selectedSlot_ >= 0 &&
                              IsSlotInUse(db_->cards[selectedSlot_]));
}

PrintOptions TForm1::CurrentPrintOptions() const {
    PrintOptions options;
    options.showSecrets = secretsAction_->isChecked();
    options.printedAt = now_();
    options.devices = &model_->Devices();
    return options;
}

void TForm1::PrintBtnClick() {
    if (!ui_->PrintBtn->isEnabled()) return;
    const SettingsEntry_v20* cards[] = {&db_->cards[selectedSlot_]};
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageLayout(SheetPageLayout());
    printer.setDocName(QStringLiteral("Карточка УО %1").arg(std::uint32_t(cards[0]->KodUoo)));
    // "Print to file" proposes the database's folder, as the save dialogs do (the dialog's own choice is the
    // home folder); the printer stays the default one, and choosing a printer drops the name.
    printer.setOutputFileName(
        QString::fromStdString((db_->path().parent_path() / CardPdfName(*cards[0]).toStdString()).string()));
    printer.setOutputFormat(QPrinter::NativeFormat);
    if (!prompts_.print(printer)) return;
    const PrintOptions options = CurrentPrintOptions();
    // A file chosen in the print dialog is written as every file of the program is.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        SavePdf(prompts_, printer.outputFileName(), CardSheetsPdf(cards, options, printer.pageLayout()),
                MessageReport());
        return;
    }
    if (!PaintCardSheets(printer, cards, options))
        prompts_.message(QString::fromUtf8(kErrorCaption), QString::fromUtf8(kPrinterFailedText));
}

void TForm1::pdfActionClick() {
    if (!ui_->PrintBtn->isEnabled()) return;
    const SettingsEntry_v20* cards[] = {&db_->cards[selectedSlot_]};
    const QString name = prompts_.saveFileName(QString::fromUtf8(kPdfDialogTitle), CardPdfName(*cards[0]));
    if (name.isEmpty()) return;
    SavePdf(prompts_, name, CardSheetsPdf(cards, CurrentPrintOptions()), MessageReport());
}

void TForm1::visitsActionClick() {
    const QString name = prompts_.saveFileName(QString::fromUtf8(kPdfDialogTitle), QStringLiteral("Visits.pdf"));
    if (name.isEmpty()) return;
    const PrintOptions options = CurrentPrintOptions();
    SavePdf(prompts_, name, VisitListPdf(VisitListCards(db_->cards, model_->Devices()), options), MessageReport());
}
