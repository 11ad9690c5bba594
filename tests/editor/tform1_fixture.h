// Runs the real main window in its own temporary working directory with
// scripted prompts and a fixed clock.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <chrono>
#include <functional>
#include <memory>

#include "db/card/card.h"
#include "editor/main_window/tform1.h"
#include "scripted_prompts.h"
#include "support/test_cards.h"

// Failure messages show texts, not UTF-16 code units.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

inline constexpr double kFixedNow = 45000.5;  // 15.03.2023 12:00:00

class TForm2;
// Once the read-back window is open modally (looked for every 20 ms), runs `act` on it.
void WhenReadBackOpens(std::function<void(TForm2&)> act);

// Once a modal window of that class is open (looked for every 20 ms), runs `act` on it.
template <class Window>
void WhenModalOpens(std::function<void(Window&)> act) {
    QTimer::singleShot(20, [act = std::move(act)]() mutable {
        auto* window = qobject_cast<Window*>(QApplication::activeModalWidget());
        if (window == nullptr)
            WhenModalOpens<Window>(std::move(act));
        else
            act(*window);
    });
}

// Serves the event loop until `done` holds; false when `timeout` passed first.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Types `text` key by key as a keyboard would (any characters, one event each).
void TypeInto(QWidget* widget, const QString& text);

class TForm1Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Where the window keeps its settings file during the test.
    QString SettingsFolder() const;
    // Writes the database file the window will load.
    void WriteDatabase(const CardTables& db);
    void StartWindow();
    std::filesystem::path DatabasePath() const;
    // What the database file holds now.
    std::unique_ptr<CardTables> LoadedFile() const;

    template <class T = QWidget>
    T* W(const char* name) {
        T* w = form->findChild<T*>(QString::fromUtf8(name));
        if (!w) ADD_FAILURE() << "no control " << name;
        return w;
    }
    QString Text(const char* name) { return W<QLineEdit>(name)->text(); }
    void Set(const char* name, const QString& text) { W<QLineEdit>(name)->setText(text); }
    int Item(const char* name) { return W<QComboBox>(name)->currentIndex(); }
    // As the operator picks an item: the change handler runs.
    void Pick(const char* name, int item);
    // As the operator clicks the box: its click handler runs.
    void Tick(const char* name, bool on) { W<QCheckBox>(name)->setChecked(on); }
    bool Ticked(const char* name) { return W<QCheckBox>(name)->isChecked(); }
    bool Enabled(const char* name) { return W(name)->isEnabled(); }
    // Switched on by its own state, whatever the disabled page around it says.
    bool SwitchedOn(const char* name) { return !W(name)->testAttribute(Qt::WA_ForceDisabled); }
    void SelectRow(int row);
    // Presses a button of the window as the operator does; a disabled one does nothing.
    void Press(const char* name) { W<QAbstractButton>(name)->click(); }
    // Picks an item of the database menu.
    void Choose(const char* action) {
        QAction* item = form->findChild<QAction*>(QString::fromUtf8(action));
        if (!item)
            ADD_FAILURE() << "no menu item " << action;
        else
            item->trigger();
    }
    // Edit mode on for the selected slot.
    void EnterEditMode() { Press("BitBtn1"); }

    QTemporaryDir dir;
    QString previousDir;
    ScriptedPrompts prompts;
    // The window's clock: kFixedNow unless a test moves it on.
    double now = kFixedNow;
    std::unique_ptr<TForm1> form;
};
