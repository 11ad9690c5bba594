/*
 * Drives the main window for tests: SetUp moves the process into a temporary folder, a test writes
 * a card database there, and StartWindow then builds the window with the scripted prompts and a
 * clock that reads the fixture's `now` at each call. Controls are worked through Qt signals and
 * events, so the window's own handlers run. The free functions serve code that must wait for the
 * event loop or act inside a modal window.
 */
#include "tform1_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <thread>

#include "db/storage/card_file.h"
#include "editor/read_back/tform2.h"

void TForm1Test::SetUp() {
    ASSERT_TRUE(dir.isValid());
    previousDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
    // The window's settings file lives in the test's folder, never in the tester's home.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, SettingsFolder());
}

QString TForm1Test::SettingsFolder() const { return dir.filePath(QStringLiteral("config")); }

void TForm1Test::TearDown() {
    // Destroyed while the temporary folder is still current, so a relative path used on closing
    // leads there.
    form.reset();
    QDir::setCurrent(previousDir);
}

std::filesystem::path TForm1Test::DatabasePath() const {
    return std::filesystem::path(dir.path().toStdString()) / "ProgInfo_20.9KT";
}

std::unique_ptr<CardTables> TForm1Test::LoadedFile() const {
    auto file = std::make_unique<CardTables>();
    EXPECT_TRUE(LoadCardFile(DatabasePath(), file->cards.data(), kCardSlots, file->templ));
    return file;
}

void TForm1Test::WriteDatabase(const CardTables& db) {
    ASSERT_TRUE(SaveCardFile(DatabasePath(), db.cards.data(), kCardSlots, db.templ, {}));
}

void TForm1Test::StartWindow() {
    form = std::make_unique<TForm1>(prompts, [this] { return now; });
}

void TForm1Test::Pick(const char* name, int item) {
    QComboBox* box = W<QComboBox>(name);
    box->setCurrentIndex(item);
    // setCurrentIndex does not emit activated, the signal of a user's choice, so it is sent by
    // hand.
    emit box->activated(item);
}

void TForm1Test::SelectRow(int row) {
    auto* grid = W<QTableView>("SetsGrid");
    // Rows count from 1 here: SelectRow(1) makes model row 0 current.
    grid->setCurrentIndex(grid->model()->index(row - 1, 1));
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void TypeInto(QWidget* widget, const QString& text) {
    // One string per code point keeps a surrogate pair together as one key; empty text sends
    // nothing.
    for (const QString& ch : text.toUcs4().isEmpty() ? QStringList() : [&] {
             QStringList keys;
             for (char32_t code : text.toUcs4()) keys << QString::fromUcs4(&code, 1);
             return keys;
         }()) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
        QApplication::sendEvent(widget, &release);
    }
}

void WhenReadBackOpens(std::function<void(TForm2&)> act) {
    QTimer::singleShot(20, [act = std::move(act)]() mutable {
        auto* window = qobject_cast<TForm2*>(QApplication::activeModalWidget());
        if (window == nullptr)
            WhenReadBackOpens(std::move(act));
        else
            act(*window);
    });
}
