/*
 * Runs a LineRun on a thread of its own and carries its callbacks to the receiver's thread.
 * Reports are queued and the run goes on; steps whose result it needs go through HandOver, which
 * blocks. An operator's answer travels the other way, through answer_ under mutex_.
 */
#include "editor/line/line_worker.h"

#include <QMetaObject>

LineWorker::LineWorker(LineRun& line, CableDriverFactory factory, std::function<double()> now, QObject* receiver,
                       Handlers handlers)
    : line_(line),
      factory_(std::move(factory)),
      now_(std::move(now)),
      receiver_(receiver),
      handlers_(std::move(handlers)) {}

void LineWorker::Answer(OperatorAnswer answer) {
    {
        std::lock_guard lock(mutex_);
        answer_ = answer;
    }
    answered_.notify_all();
}

void LineWorker::run() {
    {
        // Drops an answer given before the run, which would settle its first question unasked.
        std::lock_guard lock(mutex_);
        answer_.reset();
    }
    end_ = line_.Run(*this);
}

OperatorAnswer LineWorker::WaitForOperator(const LineItem&) {
    std::unique_lock lock(mutex_);
    // The condition also holds for an answer that came before the wait began, so it is not lost.
    answered_.wait(lock, [this] { return answer_.has_value(); });
    const OperatorAnswer answer = *answer_;
    answer_.reset();
    return answer;
}

bool LineWorker::WriteForeign(const LineItem& item, const std::string& text) {
    bool write = false;
    HandOver([&] { write = handlers_.writeForeign(item, text); });
    return write;
}

std::string LineWorker::Record(const LineItem& item, std::uint16_t newProgId, bool checkFollows) {
    std::string notSaved;
    HandOver([&] { notSaved = handlers_.record(item, newProgId, checkFollows); });
    return notSaved;
}

void LineWorker::RecordCheck(const LineItem& item, std::uint16_t newProgId, CheckResult result,
                             const std::vector<std::string>& fields) {
    HandOver([&] { handlers_.recordCheck(item, newProgId, result, fields); });
}

void LineWorker::Show(LinePhase phase, const LineItem& item) {
    // Captured by value, because the call runs later, when the references may no longer hold.
    QMetaObject::invokeMethod(receiver_, [show = handlers_.show, phase, item] { show(phase, item); });
}

void LineWorker::WriteProgress(const LineItem&, int sent, int total) {
    QMetaObject::invokeMethod(receiver_, [progress = handlers_.writeProgress, sent, total] { progress(sent, total); });
}

void LineWorker::ItemChanged(std::size_t index, const LineItem& item) {
    QMetaObject::invokeMethod(receiver_, [changed = handlers_.itemChanged, index, item] { changed(index, item); });
}

void LineWorker::RowAdded(const LineReportRow& row) {
    QMetaObject::invokeMethod(receiver_, [added = handlers_.rowAdded, row] { added(row); });
}

void LineWorker::HandOver(const std::function<void()>& step) {
    // Blocking lets the steps capture locals by reference. The receiver's thread must be serving
    // events, or this waits forever.
    QMetaObject::invokeMethod(receiver_, step, Qt::BlockingQueuedConnection);
}
