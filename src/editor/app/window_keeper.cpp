/*
 * Owns the main window and replaces it when another database is chosen. Both ways of opening end
 * in Show, which wires the new window up before it appears; the window's database switch comes
 * back through Switch, which opens the next one from the event loop.
 */
#include "editor/app/window_keeper.h"

#include <QGuiApplication>
#include <QTimer>
#include <memory>

#include "editor/app/start_up.h"
#include "editor/main_window/tform1.h"
#include "editor/shared/local_path.h"
#include "editor/shared/prompts.h"

WindowKeeper::WindowKeeper(Prompts& prompts, CableDriverFactory drivers, std::function<void(QWidget*)> shown)
    : prompts_(prompts), drivers_(std::move(drivers)), shown_(std::move(shown)) {}

WindowKeeper::~WindowKeeper() = default;

bool WindowKeeper::OpenFile() { return Show(StartWindows(prompts_)); }

bool WindowKeeper::Open(ServerOpening opening) {
    if (opening.session) return Show(StartServerWindows(prompts_, std::move(*opening.session)));
    // Neither a session nor a file: nothing to open, and no message is given here.
    if (opening.databaseFile.isEmpty()) return false;
    if (!EnterDataFolderOrTell(LocalPath(opening.databaseFile).parent_path(), prompts_)) return false;
    return OpenFile();
}

bool WindowKeeper::Show(std::unique_ptr<TForm1> form) {
    if (!form) return false;
    form_ = std::move(form);
    if (drivers_) form_->setDriverFactory(drivers_);
    form_->setDatabaseSwitch([this](ServerOpening opening) { Switch(std::move(opening)); });
    if (shown_) shown_(form_.get());
    form_->show();
    return true;
}

// Once the menu's handler has returned: the old window goes first, so the
// new one may take the same database file's lock.
void WindowKeeper::Switch(ServerOpening opening) {
    // The lambda's captures are const, so the opening is held through a pointer to let it be moved
    // out.
    auto next = std::make_shared<ServerOpening>(std::move(opening));
    QTimer::singleShot(0, [this, next] {
        const bool quits = QGuiApplication::quitOnLastWindowClosed();
        // Between the two windows none is open, and Qt would otherwise quit; the earlier setting
        // returns once opening has been tried.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        form_->close();
        form_.reset();
        const bool opened = Open(std::move(*next));
        QGuiApplication::setQuitOnLastWindowClosed(quits);
        if (!opened) QGuiApplication::quit();
    });
}
