// The window is laid out by hand at a fixed size; these checks catch a
// caption that no longer fits its control or two controls that overlap.
#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>

#include "tform1_fixture.h"

namespace {

bool Shown(const QWidget* w, const QWidget* top) { return w->isVisibleTo(top); }

}  // namespace

TEST_F(TForm1Test, EveryCaptionFitsItsControl) {
    StartWindow();
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!Shown(w, form.get())) continue;
        int needed = 0;
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && label->pixmap().isNull())
            needed = label->fontMetrics().horizontalAdvance(label->text());
        else if (auto* button = qobject_cast<QAbstractButton*>(w); button && w->objectName() != "SpeedButton3")
            needed = button->sizeHint().width();
        else if (auto* combo = qobject_cast<QComboBox*>(w))
            needed = combo->minimumSizeHint().width() - 10;
        EXPECT_LE(needed, w->width()) << w->objectName().toStdString();
    }
}

TEST_F(TForm1Test, ControlsOfOneGroupDoNotOverlap) {
    StartWindow();
    for (QWidget* parent : form->findChildren<QWidget*>()) {
        std::vector<QWidget*> kids;
        for (QWidget* w : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (Shown(w, form.get()) && !w->isWindow() && !qobject_cast<QTabWidget*>(parent) &&
                w->objectName() != "settings" && w->objectName() != "Panel1" && w->objectName() != "SettingsCore" &&
                !w->objectName().startsWith("qt_"))
                kids.push_back(w);
        for (std::size_t i = 0; i < kids.size(); ++i)
            for (std::size_t j = i + 1; j < kids.size(); ++j)
                EXPECT_FALSE(kids[i]->geometry().intersects(kids[j]->geometry()))
                    << kids[i]->objectName().toStdString() << " / " << kids[j]->objectName().toStdString();
    }
}

TEST_F(TForm1Test, EveryControlLiesInsideItsParent) {
    StartWindow();
    form->show();
    for (QWidget* w : form->findChildren<QWidget*>()) {
        if (!Shown(w, form.get()) || w->isWindow() || !w->parentWidget() || w->objectName().startsWith("qt_")) continue;
        EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << w->objectName().toStdString();
    }
}
