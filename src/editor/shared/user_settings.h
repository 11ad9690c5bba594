// The user's settings file (QSettings, INI): "uoo9kt/uoo9kt.ini" in the
// user's configuration folder. What the window keeps between starts lives
// there, each in a group of its own.
#pragma once

#include <QSettings>
#include <memory>

// The settings as the last start left them, for reading.
std::unique_ptr<QSettings> UserSettings();

// The settings to change. A new settings file is created 0600, and a file the
// user may not write, or a link not to be followed, is left as it is:
// nothing then, and the setting is not kept.
std::unique_ptr<QSettings> WritableUserSettings();
