// Printing from the main window: the print button and its menu, the database
// menu's visit list, with the print and save dialogs answered by the script.
#include <QAction>
#include <QMenu>
#include <QToolButton>

#include <sys/stat.h>

#include "db/storage/card_file.h"
#include "locale/date_text.h"
#include "support/pdf_text.h"
#include "tform1_fixture.h"

namespace {

// The database has card 7070 in the first slot, nothing in the second and card 55 in the third, so
// rows 1, 2 and 3 of the list give a card to visit, an empty row and a programmed card.
class PrintTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        CardTables db;
        db.cards[0] = RealisticCard(7070, 1);
        // Known values, so that the masking test can look for them in the text of the PDF.
        SetCardText(db.cards[0].Pin1, "7351");
        SetCardText(db.cards[0].Pin2, "9468");
        db.cards[2] = RealisticCard(55, 2);
        // Programmed one step after the last edit, which keeps this card off the visit list; card
        // 7070 stays on it.
        db.cards[2].ProgDate = db.cards[2].EditDate + 1;
        // The file has to be written before the window starts, as the window shows the cards it
        // finds there.
        WriteDatabase(db);
        StartWindow();
    }
    std::filesystem::path In(const char* name) const { return std::filesystem::path(dir.path().toStdString()) / name; }
    QString Name(const char* name) const { return QString::fromStdString(In(name).string()); }
    QToolButton* PrintBtn() { return W<QToolButton>("PrintBtn"); }
    static unsigned Mode(const std::filesystem::path& file) {
        struct stat st {};
        // A file that cannot be examined gives 0, which never equals the expected 0600. The mask
        // drops the file type bits that st_mode also carries.
        return stat(file.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    }
};

TEST_F(PrintTest, TheButtonPrintsTheSelectedCardThroughThePrintDialog) {
    EXPECT_EQ(PrintBtn()->text(), "Печать");
    EXPECT_EQ(PrintBtn()->popupMode(), QToolButton::MenuButtonPopup);
    QStringList captions;
    // Separators are written as "-", so the comparison below covers the grouping as well as the
    // order of the items.
    for (QAction* action : PrintBtn()->menu()->actions()) captions << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(captions, QStringList({"Печать...", "Сохранить в PDF...", "-", "С паролями"}));

    // A single name for two print runs: the first takes it, and the second, at the end of the
    // test, finds none left and counts as cancelled.
    prompts.printFiles = {Name("printed.pdf")};
    Press("PrintBtn");
    ASSERT_EQ(prompts.printDialogs.size(), 1u);
    EXPECT_EQ(prompts.printDialogs[0], "Карточка УО 7070");
    // "Print to file" proposes the data folder, as the save dialogs do, and the note says where the file went.
    EXPECT_EQ(prompts.printProposals[0], Name("Card_7070.pdf"));
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].caption, "Сохранение файла PDF");
    EXPECT_EQ(prompts.messages[0].text, "Файл PDF сохранён: " + Name("printed.pdf"));
    const std::string text = PdfText(In("printed.pdf"));
    EXPECT_EQ(PdfPageCount(text), 1);
    EXPECT_NE(text.find("Код УО 7070"), std::string::npos);
    EXPECT_NE(text.find("Напечатано: " + DocumentDateText(kFixedNow).toStdString()), std::string::npos);
    // A file chosen in the print dialog is private like every file of the program.
    EXPECT_EQ(Mode(In("printed.pdf")), 0600u);

    // Cancelled: nothing printed.
    Choose("printAction");
    EXPECT_EQ(prompts.printDialogs.size(), 2u);
    // Counts the entries of the data folder, printed.pdf among them; a file left by the cancelled
    // run would make it 4.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(In(".")), {}), 3);
}

TEST_F(PrintTest, SaveAsPdfMasksSecretsUnlessTheTickAsksForThem) {
    // Taken in order: the first save runs before the tick is set, the second after it.
    prompts.fileNames = {Name("masked.pdf"), Name("clear.pdf")};
    Choose("pdfAction");
    ASSERT_EQ(prompts.dialogs.size(), 1u);
    EXPECT_EQ(prompts.dialogs[0], "Сохранение файла PDF");
    EXPECT_EQ(prompts.proposedNames[0], "Card_7070.pdf");
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Файл PDF сохранён: " + Name("masked.pdf"));
    W<QAction>("secretsAction")->trigger();
    EXPECT_TRUE(W<QAction>("secretsAction")->isChecked());
    Choose("pdfAction");
    const std::string masked = PdfText(In("masked.pdf"));
    const std::string clear = PdfText(In("clear.pdf"));
    // Each secret is sought in both files. Finding it in the clear one proves that the search can
    // see it, so its absence from the masked one means something.
    for (const char* secret : {"7351", "9468", "11112222", "33334444"}) {
        EXPECT_EQ(masked.find(secret), std::string::npos) << secret;
        EXPECT_NE(clear.find(secret), std::string::npos) << secret;
    }
    EXPECT_NE(masked.find("••••"), std::string::npos);
    EXPECT_EQ(clear.find("••••"), std::string::npos);
    EXPECT_EQ(Mode(In("masked.pdf")), 0600u);
}

TEST_F(PrintTest, UnwritablePdfSaysDiskWriteError) {
    // The folder does not exist, so neither file can be created there.
    prompts.fileNames = {Name("no-folder/card.pdf"), Name("no-folder/visits.pdf")};
    Choose("pdfAction");
    Choose("visitsAction");
    ASSERT_EQ(prompts.messages.size(), 2u);
    for (const auto& message : prompts.messages) {
        EXPECT_EQ(message.caption, "Ошибка");
        EXPECT_EQ(message.text, "Ошибка записи на диск");
    }
    // A failed save must not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(In("no-folder")));
}

TEST_F(PrintTest, TheDatabaseMenuSavesTheListOfDevicesToVisit) {
    // A bare name without a folder; the file is expected in the data folder, not in the working
    // directory of the process.
    prompts.fileNames = {"visits.pdf"};
    Choose("visitsAction");
    EXPECT_EQ(prompts.proposedNames.at(0), "Visits.pdf");
    // A name relative to the data folder is told whole.
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text, "Файл PDF сохранён: " + Name("visits.pdf"));
    const std::string text = PdfText(In("visits.pdf"), true);
    EXPECT_NE(text.find("приборов: 1"), std::string::npos) << text;
    EXPECT_NE(text.find("N7070"), std::string::npos);
    EXPECT_EQ(text.find("N55"), std::string::npos);  // programmed
}

TEST_F(PrintTest, PrintingNeedsACardAndBrowseMode) {
    EXPECT_TRUE(PrintBtn()->isEnabled());
    // The empty second slot: there is no card to print.
    SelectRow(2);
    EXPECT_FALSE(PrintBtn()->isEnabled());
    // Both actions are tried as well as the button, and must not get as far as opening a dialog.
    Choose("pdfAction");
    Choose("printAction");
    EXPECT_TRUE(prompts.dialogs.empty());
    EXPECT_TRUE(prompts.printDialogs.empty());
    // Card 55 is already programmed, but that matters only to the visit list; it can still be
    // printed.
    SelectRow(3);
    EXPECT_TRUE(PrintBtn()->isEnabled());
    EnterEditMode();
    EXPECT_FALSE(PrintBtn()->isEnabled());
    // Set before the press, so that a question asked on the way out of edit mode gets a yes;
    // afterwards the button must be enabled again.
    prompts.answers = {true};
    Press("BitBtn1");
    EXPECT_TRUE(PrintBtn()->isEnabled());
}

}  // namespace
