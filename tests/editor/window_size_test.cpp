// The main window at its first size and above it: the first size is the
// smallest, the card list takes what the window grows by while the card and
// the buttons keep their places, and the size is kept for the next start.
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <map>

#include "tform1_fixture.h"

namespace {

constexpr QSize kFirstSize(1024, 581);
constexpr int kRowHeight = 20;

class WindowSizeTest : public TForm1Test {
protected:
    // A full database: 9000 cards.
    void SetUp() override {
        TForm1Test::SetUp();
        auto db = std::make_unique<CardTables>();
        for (int slot = 0; slot < kCardSlots; ++slot)
            db->cards[static_cast<std::size_t>(slot)] =
                RealisticCard(10000 + static_cast<std::uint32_t>(slot), static_cast<std::uint8_t>(slot));
        WriteDatabase(*db);
    }

    // Where each control of the window's top level is, in the window.
    std::map<QString, QRect> Places() {
        std::map<QString, QRect> places;
        for (QWidget* w : form->centralWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_"))
                places[w->objectName()] = w->geometry();
        return places;
    }
    QTableView* Grid() { return W<QTableView>("SetsGrid"); }
    int RowsShown() { return Grid()->viewport()->height() / kRowHeight; }
    QString SettingsFile() { return SettingsFolder() + "/uoo9kt/uoo9kt.ini"; }
};

TEST_F(WindowSizeTest, TheFirstSizeIsTheSmallestAndTheWindowMayBeMaximised) {
    StartWindow();
    form->show();
    EXPECT_EQ(form->size(), kFirstSize);
    EXPECT_EQ(form->minimumSize(), kFirstSize);
    EXPECT_GT(form->maximumWidth(), 4000);
    EXPECT_GT(form->maximumHeight(), 4000);
    EXPECT_TRUE(form->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(RowsShown(), 5);
    form->resize(800, 500);
    EXPECT_EQ(form->size(), kFirstSize);
}

TEST_F(WindowSizeTest, TheCardListTakesWhatTheWindowGrowsByAndTheRestKeepsItsPlace) {
    StartWindow();
    form->show();
    const std::map<QString, QRect> first = Places();
    const int objectColumn = Grid()->columnWidth(3);
    const int viewportWidth = Grid()->viewport()->width();

    // 10 rows and a few pixels taller, 300 pixels wider.
    form->resize(kFirstSize + QSize(300, 10 * kRowHeight + 13));
    EXPECT_EQ(RowsShown(), 15);
    EXPECT_EQ(Grid()->viewport()->height() % kRowHeight, 0);
    EXPECT_EQ(Grid()->columnWidth(3), objectColumn + 300);
    EXPECT_EQ(Grid()->viewport()->width(), viewportWidth + 300);
    const std::map<QString, QRect> grown = Places();
    for (const auto& [name, place] : first) {
        const QRect now = grown.at(name);
        if (name == "SetsGrid")
            EXPECT_EQ(now, place.adjusted(0, 0, 300, 10 * kRowHeight));
        else if (place.top() >= first.at("SetsGrid").bottom())  // the card and what lies over it
            EXPECT_EQ(now, place.translated(0, 10 * kRowHeight)) << name.toStdString();
        else
            EXPECT_EQ(now, place) << name.toStdString();
    }
    // Everything still inside the window.
    for (const auto& [name, place] : grown)
        EXPECT_TRUE(form->centralWidget()->rect().contains(place)) << name.toStdString();

    form->resize(kFirstSize);
    EXPECT_EQ(Places(), first);
    EXPECT_EQ(Grid()->columnWidth(3), objectColumn);
}

TEST_F(WindowSizeTest, TheSizeIsKeptForTheNextStart) {
    StartWindow();
    form->show();
    form->resize(1300, 800);
    form->close();
    struct stat info {};
    ASSERT_EQ(stat(SettingsFile().toLocal8Bit().constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    form.reset();
    StartWindow();
    form->show();
    EXPECT_EQ(form->size(), QSize(1300, 800));
    EXPECT_EQ(RowsShown(), 5 + (800 - kFirstSize.height()) / kRowHeight);

    // Maximised: it opens maximised, and back to normal it has the size it had before.
    form->setWindowState(Qt::WindowMaximized);
    form->close();
    form.reset();
    StartWindow();
    EXPECT_TRUE(form->windowState() & Qt::WindowMaximized);
    form->setWindowState(Qt::WindowNoState);
    form->show();
    EXPECT_EQ(form->size(), QSize(1300, 800));
}

// A settings file the user may not write is read, and left as it is.
TEST_F(WindowSizeTest, AWriteProtectedSettingsFileIsReadAndNotReplaced) {
    ASSERT_TRUE(QDir().mkpath(SettingsFolder() + "/uoo9kt"));
    const QByteArray kept = "[TForm1]\nsize=@Size(1100 700)\nmaximized=false\n";
    {
        QFile file(SettingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kept);
    }
    ASSERT_EQ(chmod(SettingsFile().toLocal8Bit().constData(), 0444), 0);
    StartWindow();
    form->show();
    EXPECT_EQ(form->size(), QSize(1100, 700));
    form->resize(1200, 900);
    form->close();
    QFile file(SettingsFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), kept);
}

}  // namespace
