// Started by bench_editor: opens the main window on the database of the
// current directory, shows it with the list painted and reports "shown"; then
// serves the event loop until the device states from the change journal have
// filled in, reports "states" with the longest the event loop stood still
// meanwhile (a stall would hold up typing), and ends.
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTimer>
#include <cstdio>

#include "editor/main_window/tform1.h"
#include "editor/shared/qt_prompts.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QtPrompts prompts;
    TForm1 form(prompts);
    // The states arrive as a change of every row's mark, queued from the
    // journal's reader: watched before the event loop first runs.
    const QAbstractItemModel* model = form.findChild<QTableView*>(QStringLiteral("SetsGrid"))->model();
    bool filled = false;
    QObject::connect(model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex&, const QModelIndex& last, const QList<int>& roles) {
                         if (last.row() == model->rowCount() - 1 && roles.contains(Qt::DecorationRole)) filled = true;
                     });
    form.show();
    form.repaint();
    QCoreApplication::processEvents();
    std::printf("shown\n");
    std::fflush(stdout);

    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestStall = std::max(longestStall, sinceTick.restart());
        if (filled) app.quit();
    });
    sinceTick.start();
    tick.start(1);
    QTimer::singleShot(10000, &app, &QApplication::quit);
    app.exec();
    longestStall = std::max(longestStall, sinceTick.elapsed());
    std::printf("states %lld\n", static_cast<long long>(longestStall));
    std::fflush(stdout);
    return filled ? 0 : 1;
}
