// The program's one main window, and its hand-over to another database when
// the operator connects to a server (or opens a database file instead): the
// window on the old database closes, as on exit, before the new one opens.
#pragma once

#include <functional>
#include <memory>

#include "device/device_threads.h"
#include "editor/main_window/server_session.h"

class Prompts;
class TForm1;
class QWidget;

class WindowKeeper {
public:
    // `shown` hears of each window shown (the prompts' parent).
    WindowKeeper(Prompts& prompts, CableDriverFactory drivers, std::function<void(QWidget*)> shown = {});
    ~WindowKeeper();

    // Shows the window on the database file of the current folder; false
    // (the operator told why) when it cannot be opened.
    bool OpenFile();
    // On the session's server, or on the database file chosen instead, in its folder.
    bool Open(ServerOpening opening);
    TForm1* window() const { return form_.get(); }

private:
    bool Show(std::unique_ptr<TForm1> form);
    void Switch(ServerOpening opening);

    Prompts& prompts_;
    CableDriverFactory drivers_;
    std::function<void(QWidget*)> shown_;
    std::unique_ptr<TForm1> form_;
};
