// The window is laid out by hand at a fixed size; these checks catch a
// caption that no longer fits its control or two controls that overlap.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>

#include "editor/card_form/combo_texts.h"
#include "editor/read_back/tform2.h"
#include "tform1_fixture.h"

namespace {

// Controls the window keeps hidden by design; pages behind other tabs count as shown.
// Tab pages and the tab bar's own buttons are placed by their tab widget.
bool PlacedByQt(const QWidget* w) {
    // Only the direct parent is looked at: a control deeper inside a tab page is still placed by
    // the form. A widget without a parent gives false, since qobject_cast of null is null.
    const QWidget* parent = w->parentWidget();
    return qobject_cast<const QStackedWidget*>(parent) || qobject_cast<const QTabBar*>(parent);
}

// The window's own containers, whose children are placed by the form.
bool FormContainer(const QWidget* w) {
    // The last case below takes in the pages of a tab widget: Qt keeps them in an inner
    // QStackedWidget, so a page is known by its parent and needs no name in this list.
    static const QStringList names = {"centralwidget", "SettingsCore", "Panel1", "DeviceSettingsForm", "settings"};
    return qobject_cast<const QGroupBox*>(w) || names.contains(w->objectName()) ||
           (w->parentWidget() && qobject_cast<const QStackedWidget*>(w->parentWidget()));
}

// Goes by object names and not by isVisible(), so the checks also reach controls on tab pages that
// are not in front.
bool Shown(const QWidget* w, const QWidget*) {
    static const QStringList hidden = {"Label17",     "PPPLoginEdit", "PPPPassEdit",
                                       "lblPPPLogin", "lblPPPPass",   "Progress"};
    // Qt gives its own helper widgets names with this prefix, such as the viewport of a scroll
    // area; the form does not place them.
    if (w->objectName().startsWith("qt_")) return false;
    // The walk starts at the widget itself, so a listed name drops both that control and
    // everything inside it.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (hidden.contains(p->objectName())) return false;
    return true;
}

// Controls of the central widget laid over the card area, in its free spaces.
const QStringList kFloating = {"Panel1", "HistoryBtn"};

}  // namespace

TEST_F(TForm1Test, FloatingControlsCoverNoControlOfTheCardArea) {
    StartWindow();
    // isVisible() below is false for every child until the window is shown; without this the loop
    // would skip all controls and pass having checked nothing.
    form->show();
    QWidget* central = form->centralWidget();
    for (const QString& name : kFloating) {
        // A direct child has its geometry() in the coordinates of the central widget, the same
        // ones `placed` is mapped to.
        const QWidget* floating = central->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
        ASSERT_NE(floating, nullptr) << name.toStdString();
        for (const char* area : {"GroupBox1", "settings"}) {
            for (QWidget* w : central->findChild<QWidget*>(area)->findChildren<QWidget*>()) {
                // Group boxes and pages are left out: a floating control may lie over a container,
                // but not over something the user reads or operates.
                const bool control = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w) ||
                                     qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w);
                if (!control || !w->isVisible() || !Shown(w, form.get())) continue;
                // The control may sit several containers deep, where geometry() counts from its
                // own parent, so its corner is mapped up to the central widget first.
                const QRect placed(w->mapTo(central, QPoint(0, 0)), w->size());
                EXPECT_FALSE(placed.intersects(floating->geometry()))
                    << name.toStdString() << " / " << w->objectName().toStdString();
            }
        }
    }
}

TEST_F(TForm1Test, EveryCaptionFitsItsControl) {
    StartWindow();
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!Shown(w, form.get())) continue;
        // Stays 0 for widgets of other kinds and for those excluded below, which then pass the
        // comparison at the end.
        int needed = 0;
        // A wrapped label may be narrower than its text, and one with a picture has no caption to
        // measure.
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && label->pixmap().isNull())
            needed = label->fontMetrics().horizontalAdvance(label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w); button && w->objectName() != "SpeedButton3")
            needed = button->sizeHint().width();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            needed = combo->minimumSizeHint().width();
        // EXPECT and not ASSERT, so one run names every control that is too narrow.
        EXPECT_LE(needed, w->width()) << w->objectName().toStdString();
    }
}

TEST_F(TForm1Test, ControlsOfOneGroupDoNotOverlap) {
    StartWindow();
    for (QWidget* parent : form->findChildren<QWidget*>()) {
        if (!FormContainer(parent)) continue;
        std::vector<QWidget*> kids;
        // Only siblings are compared, as their geometries share one origin. The floating controls
        // are dropped here because they have their own test above.
        for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (Shown(w, form.get()) && !w->isWindow() && !PlacedByQt(w) && !qobject_cast<QTabWidget*>(parent) &&
                w->objectName() != "settings" && !kFloating.contains(w->objectName()) &&
                w->objectName() != "SettingsCore" && !w->objectName().startsWith("qt_"))
                kids.push_back(w);
        // Starting j after i takes each pair once: three controls give 0-1, 0-2 and 1-2.
        // Rectangles that merely touch pass: one at x 0 with width 10 ends at pixel 9, and a
        // neighbour may start at 10.
        for (std::size_t i = 0; i < kids.size(); ++i)
            for (std::size_t j = i + 1; j < kids.size(); ++j)
                EXPECT_FALSE(kids[i]->geometry().intersects(kids[j]->geometry()))
                    << kids[i]->metaObject()->className() << ":" << kids[i]->objectName().toStdString() << " / "
                    << kids[j]->metaObject()->className() << ":" << kids[j]->objectName().toStdString();
    }
}

TEST_F(TForm1Test, EveryControlLiesInsideItsParent) {
    StartWindow();
    form->show();
    for (QWidget* w : form->findChildren<QWidget*>()) {
        // A window's geometry is in screen coordinates and cannot be compared with its parent's
        // rect().
        if (!Shown(w, form.get()) || w->isWindow() || !w->parentWidget() || PlacedByQt(w) ||
            !FormContainer(w->parentWidget()))
            continue;
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
            << w->metaObject()->className() << ":" << w->objectName().toStdString() << " in "
            << w->parentWidget()->metaObject()->className();
    }
}

TEST_F(TForm1Test, CardListShowsWholeRowsAndTheWidestCode) {
    CardTables db;
    // The largest 32-bit unsigned value, ten digits, so no other code has more digits to fit.
    db.cards[0] = RealisticCard(4294967295u, 0x50);
    WriteDatabase(db);
    StartWindow();
    form->show();
    auto* grid = W<QTableView>("SetsGrid");
    EXPECT_EQ(grid->horizontalHeader()->height(), 20);
    // With rows 20 pixels high, a remainder would show as a row cut off at the bottom edge.
    EXPECT_EQ(grid->viewport()->height() % 20, 0) << grid->viewport()->height();
    EXPECT_GE(grid->viewport()->height(), 5 * 20);
    // Stops here if the cell holds another text, since the width check below would then measure
    // the wrong thing.
    ASSERT_EQ(grid->model()->index(0, 1).data().toString(), QString("4294967295"));
    // QTableView makes sizeHintForColumn protected while the base class has it public, so the call
    // has to go through a base pointer.
    const QAbstractItemView* view = grid;  // the table's own measure of its cells
    EXPECT_LE(view->sizeHintForColumn(1), grid->columnWidth(1));
    int total = 0;
    // The four widths fixed below make 64 + 94 + 388 + 165 = 711; columns 1 and 5 must share what
    // is left of the viewport.
    for (int column = 0; column < 6; ++column) total += grid->columnWidth(column);
    EXPECT_LE(total, grid->viewport()->width());
    EXPECT_EQ(grid->columnWidth(0), 64);
    EXPECT_EQ(grid->columnWidth(2), 94);
    EXPECT_EQ(grid->columnWidth(3), 388);
    EXPECT_EQ(grid->columnWidth(4), 165);
}

// The longest description, profile 6, has seven lines at the label's width.
TEST_F(TForm1Test, EveryOutputDescriptionFitsItsLabelInBothWindows) {
    StartWindow();
    TForm2 readBack;
    // Both windows have a label of this name, each with its own size, so every text is tried in
    // both.
    for (QLabel* label : {W<QLabel>("Label40"), readBack.findChild<QLabel*>("Label40")}) {
        ASSERT_TRUE(label);
        for (int item = 0; item < kRelayProfileCount; ++item) {
            label->setText(RelayProfileDescription(item));
            EXPECT_LE(label->heightForWidth(label->width()), label->height()) << "profile " << item;
        }
    }
}

TEST_F(TForm1Test, ProgressBarClaimsNoPercentage) {
    StartWindow();
    EXPECT_FALSE(W<QProgressBar>("Progress")->isTextVisible());
}
