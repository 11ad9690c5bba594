// What the installed program relies on: both windows carry the program's icon.
#include <QIcon>

#include "editor/app/start_up.h"
#include "editor/read_back/tform2.h"
#include "tform1_fixture.h"

// The icon is set on each window itself, not inherited from the application,
// and it holds the small sizes a title bar and the large ones a task switcher take.
TEST_F(TForm1Test, BothWindowsCarryTheProgramIcon) {
    form = StartWindows(prompts);
    ASSERT_NE(form, nullptr);
    auto* readBack = form->findChild<TForm2*>();
    ASSERT_NE(readBack, nullptr);
    for (QWidget* window : {static_cast<QWidget*>(form.get()), static_cast<QWidget*>(readBack)}) {
        EXPECT_TRUE(window->testAttribute(Qt::WA_SetWindowIcon)) << window->objectName().toStdString();
        const QList<QSize> sizes = window->windowIcon().availableSizes();
        for (int size : {16, 32, 48, 256})
            EXPECT_TRUE(sizes.contains(QSize(size, size))) << window->objectName().toStdString() << " " << size;
        EXPECT_NE(window->windowIcon().pixmap(32).toImage().pixelColor(16, 28).alpha(), 0) << "the drawing is empty";
    }
}
