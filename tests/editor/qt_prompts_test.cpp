// The real message boxes and file dialogs, driven as an operator drives them:
// Russian buttons, a save that replaces without a question, an open that takes
// a name that does not exist.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "editor/shared/qt_prompts.h"
#include "tform1_fixture.h"

namespace {

// Drives the real modal prompts of QtPrompts and checks both what the operator sees and what the
// caller gets back. A prompt call does not return until its window closes, so a ModalDriver has to
// exist before the call: its timer fires inside the prompt's own event loop and hands the open
// window to the test's lambda. The lambda copies captions into captured locals and closes the
// window, and the checks on those locals follow once the prompt has returned. Captions go through
// Plain because Qt keeps the mnemonic ampersand in a button's text.
QString Plain(QString text) { return text.remove(QLatin1Char('&')); }

// Acts on the first modal window a prompt opens. Whatever opens after it
// (a question the dialog should not ask) is recorded and dismissed, so a
// wrong dialog fails the test instead of hanging it.
class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QWidget*)> act) : act_(std::move(act)) {
        // The lambda holds this, which is sound because timer_ is a member: the connection ends
        // with the timer when the driver is destroyed.
        QObject::connect(&timer_, &QTimer::timeout, [this] { Tick(); });
        timer_.start(10);
    }
    // Texts of the message boxes that came up after act_ had its turn. Other dialogs are dismissed
    // without an entry here.
    QStringList unexpected;

private:
    void Tick() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        if (!acted_) {
            // Set before the call, so act_ cannot run a second time even if a tick arrives while
            // it is still working.
            acted_ = true;
            act_(modal);
            return;
        }
        if (auto* box = qobject_cast<QMessageBox*>(modal)) unexpected << box->text();
        // Also reached when act_ left its own window open, for example after a failed ASSERT,
        // which returns from the lambda only. Rejecting the window lets the prompt return and the
        // test finish.
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }

    std::function<void(QWidget*)> act_;
    QTimer timer_;
    bool acted_ = false;
};

// Types a name into the dialog's name box and presses Enter.
void TypeNameAndEnter(QWidget* modal, const QString& name) {
    // This is the object name inside Qt's own file dialog widget. A native system dialog has no
    // such child, and the assertion would then fail.
    auto* edit = modal->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_TRUE(edit);
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
}

class QtPromptsTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The current directory belongs to the whole process, so the old one is kept and put back
        // in TearDown, before the destructor of dir deletes the temporary folder.
        previousDir = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    void TearDown() override { QDir::setCurrent(previousDir); }

    QTemporaryDir dir;
    QString previousDir;
    QtPrompts prompts;
};

TEST_F(QtPromptsTest, QuestionButtonsReadRussian) {
    QString yes, no;
    ModalDriver driver([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        // Buttons are looked up by their standard role, so a wrong caption shows up as a failed
        // comparison and not as a missing button.
        yes = Plain(box->button(QMessageBox::Yes)->text());
        no = Plain(box->button(QMessageBox::No)->text());
        box->button(QMessageBox::No)->click();
    });
    EXPECT_FALSE(prompts.ask("Внимание", "Вы точно хотите удалить запись безвозвратно?"));
    EXPECT_EQ(yes, QString("Да"));
    EXPECT_EQ(no, QString("Нет"));
    EXPECT_TRUE(driver.unexpected.isEmpty());
}

// Enter and Escape take the second button, so a hasty key never writes.
TEST_F(QtPromptsTest, ConfirmShowsItsOwnButtonsAndDefaultsToTheSecond) {
    // Each key gets a fresh box and a fresh driver. The driver dies at the end of the pass, so two
    // timers never compete for one window.
    for (const int key : {Qt::Key_Return, Qt::Key_Escape}) {
        QStringList buttons;
        ModalDriver driver([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            for (QAbstractButton* button : box->buttons()) buttons << Plain(button->text());
            ASSERT_TRUE(box->defaultButton());
            EXPECT_EQ(Plain(box->defaultButton()->text()), QString("Отмена"));
            QTest::keyClick(box, static_cast<Qt::Key>(key));
        });
        EXPECT_FALSE(prompts.confirm("Внимание", "В приборе записан код 123", "Записать", "Отмена"));
        // The order of buttons() is not part of the check. Sorted, "Записать" comes before
        // "Отмена", which is the order of the expected list.
        buttons.sort();
        EXPECT_EQ(buttons, QStringList({"Записать", "Отмена"}));
        EXPECT_TRUE(driver.unexpected.isEmpty());
    }
    ModalDriver driver([&](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        ASSERT_TRUE(box);
        // Clicking by caption proves that the first text passed to confirm belongs to the button
        // that answers true.
        for (QAbstractButton* button : box->buttons())
            if (Plain(button->text()) == "Записать") button->click();
    });
    EXPECT_TRUE(prompts.confirm("Внимание", "В приборе записан код 123", "Записать", "Отмена"));
}

TEST_F(QtPromptsTest, SaveDialogReplacesAnExistingFileWithoutAQuestion) {
    // An empty file is enough: its mere existence would make a dialog with overwrite confirmation
    // ask its question.
    QFile existing(dir.filePath("COPY_ProgInfo_20.9KT"));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.close();
    QString proposedShown, title, acceptText;
    ModalDriver driver([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_TRUE(dialog);
        title = dialog->windowTitle();
        // Must be read before TypeNameAndEnter, which overwrites the proposed name and closes the
        // dialog.
        proposedShown = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        acceptText = Plain(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Save)->text());
        TypeNameAndEnter(dialog, dir.filePath("COPY_ProgInfo_20.9KT"));
    });
    const QString chosen = prompts.saveFileName("Сохранение файла БД", "COPY_ProgInfo_20.9KT");
    // Had a question appeared, the driver would have dismissed it, and its text is printed here to
    // show which one it was.
    EXPECT_TRUE(driver.unexpected.isEmpty()) << driver.unexpected.join("|").toStdString();
    EXPECT_EQ(chosen, dir.filePath("COPY_ProgInfo_20.9KT"));
    EXPECT_EQ(title, QString("Сохранение файла БД"));
    EXPECT_EQ(proposedShown, QString("COPY_ProgInfo_20.9KT"));
    EXPECT_EQ(acceptText, QString("Сохранить"));
}

TEST_F(QtPromptsTest, OpenDialogTakesANameThatDoesNotExist) {
    QString title, acceptText;
    ModalDriver driver([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_TRUE(dialog);
        title = dialog->windowTitle();
        acceptText = Plain(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->text());
        // Nothing creates this file in the fresh temporary folder. A dialog that insists on
        // existing files would show a warning, which lands in unexpected.
        TypeNameAndEnter(dialog, dir.filePath("missing.9KT"));
    });
    const QString chosen = prompts.openFileName("Загрузка файла БД");
    EXPECT_TRUE(driver.unexpected.isEmpty()) << driver.unexpected.join("|").toStdString();
    EXPECT_EQ(chosen, dir.filePath("missing.9KT"));
    EXPECT_EQ(title, QString("Загрузка файла БД"));
    EXPECT_EQ(acceptText, QString("Открыть"));
}

// The system's print dialog, over the printer the window has set up.
TEST_F(QtPromptsTest, PrintDialogAnswersWhetherToPrint) {
    QPrinter printer;
    for (const bool accept : {true, false}) {
        // Reset on each pass, so the address comparison below cannot succeed on a pointer left
        // from the pass before. Equal addresses mean the dialog works on the caller's printer and
        // not on a copy.
        QPrinter* over = nullptr;
        ModalDriver driver([&](QWidget* modal) {
            auto* dialog = qobject_cast<QPrintDialog*>(modal);
            ASSERT_TRUE(dialog);
            over = dialog->printer();
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        });
        EXPECT_EQ(prompts.print(printer), accept);
        EXPECT_EQ(over, &printer);
        EXPECT_TRUE(driver.unexpected.isEmpty());
    }
}

TEST_F(QtPromptsTest, CancelledDialogGivesNoName) {
    ModalDriver driver([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    // An empty string is how a caller recognises a cancelled dialog.
    EXPECT_TRUE(prompts.openFileName("Загрузка файла БД").isEmpty());
}

}  // namespace
