// The module uoo9kt-cli loads for `sheet` and `visits`: the shared renderer
// behind a Qt of its own, started on the offscreen platform so the commands
// work without a display.
#include <QGuiApplication>
#include <iostream>

#include "print/pdf_output.h"
#include "print/print_module.h"
#include "db/storage/visit_cards.h"

namespace {

// Chosen before the application starts; an operator's own platform choice is kept.
struct OffscreenPlatform {
    OffscreenPlatform() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    }
};

// Qt's own notices (a missing runtime folder and the like) are not the
// tool's messages; its errors still reach standard error.
void QuietQtNotices(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtDebugMsg || type == QtInfoMsg || type == QtWarningMsg) return;
    std::cerr << text.toStdString() << '\n';
}

struct QuietNotices {
    QuietNotices() : previous(qInstallMessageHandler(QuietQtNotices)) {}
    ~QuietNotices() { qInstallMessageHandler(previous); }
    QuietNotices(const QuietNotices&) = delete;
    QuietNotices& operator=(const QuietNotices&) = delete;
    QtMessageHandler previous;
};

// The application lives for one rendering.
class OffscreenGui {
    QuietNotices quiet_;
    OffscreenPlatform platform_;
    int argc_ = 1;
    char name_[11] = "uoo9kt-cli";
    char* argv_[2] = {name_, nullptr};
    QGuiApplication app_{argc_, argv_};
};

std::string Bytes(const QByteArray& pdf) { return std::string(pdf.constData(), static_cast<std::size_t>(pdf.size())); }

std::string CardSheets(const std::vector<const SettingsEntry_v20*>& cards, const PrintOptions& options) {
    const OffscreenGui gui;
    return Bytes(CardSheetsPdf(cards, options));
}

std::string VisitList(const CardTable& cards, const PrintOptions& options) {
    const OffscreenGui gui;
    const ProgrammedDevices datesAlone;
    return Bytes(
        VisitListPdf(VisitListCards(cards, options.devices != nullptr ? *options.devices : datesAlone), options));
}

const PrintModule kModule{CardSheets, VisitList};

}  // namespace

extern "C" __attribute__((visibility("default"))) const PrintModule* uoo9kt_print_module() { return &kModule; }
