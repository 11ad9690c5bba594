// The main window's size, kept between starts in the user's settings file
// (UserSettings), group [TForm1], keys size and maximized.
#pragma once

#include <QSize>
#include <optional>

struct WindowSizeSetting {
    QSize size;  // the window's size when it is not maximised
    bool maximized = false;
};

// What the last start left; nothing when it kept no size.
std::optional<WindowSizeSetting> RememberedWindowSize();

// Keeps `setting` for the next start. A new settings file is created 0600,
// and a file the user may not write, or a link not to be followed, is left
// as it is (the size is then not kept), as for every file the program writes.
void RememberWindowSize(const WindowSizeSetting& setting);
