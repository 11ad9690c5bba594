// The thread a programming line runs on in the window. It answers the line's
// questions on the window's thread: what to show, whether to write a foreign
// device, the stamp and save of a card, the outcome of its check; the
// operator's button reaches it through Answer. A window that waits for it
// must serve its events meanwhile.
#pragma once

#include <QThread>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "device/device_threads.h"
#include "device/line/line_run.h"

class LineWorker : public QThread, private LineHost {
    Q_OBJECT
public:
    // Each runs on the receiver's thread.
    struct Handlers {
        std::function<void(LinePhase, const LineItem&)> show;
        std::function<void(int, int)> writeProgress;
        std::function<void(std::size_t, const LineItem&)> itemChanged;
        std::function<void(const LineReportRow&)> rowAdded;
        std::function<bool(const LineItem&, const std::string&)> writeForeign;
        std::function<std::string(const LineItem&, std::uint16_t, bool)> record;
        std::function<void(const LineItem&, std::uint16_t, CheckResult, const std::vector<std::string>&)> recordCheck;
    };

    LineWorker(LineRun& line, CableDriverFactory factory, std::function<double()> now, QObject* receiver,
               Handlers handlers);

    // From any thread: the operator has attached the device, skips the card or ends the line.
    void Answer(OperatorAnswer answer);
    // Safe to read once the thread has finished.
    LineEnd End() const { return end_; }

protected:
    void run() override;

private:
    std::unique_ptr<CableDriver> NewDriver() override { return factory_(); }
    OperatorAnswer WaitForOperator(const LineItem& item) override;
    bool WriteForeign(const LineItem& item, const std::string& text) override;
    std::string Record(const LineItem& item, std::uint16_t newProgId, bool checkFollows) override;
    void RecordCheck(const LineItem& item, std::uint16_t newProgId, CheckResult result,
                     const std::vector<std::string>& fields) override;
    double Now() override { return now_(); }
    void Show(LinePhase phase, const LineItem& item) override;
    void WriteProgress(const LineItem& item, int sent, int total) override;
    void ItemChanged(std::size_t index, const LineItem& item) override;
    void RowAdded(const LineReportRow& row) override;

    // Runs `step` on the receiver's thread and waits for it.
    void HandOver(const std::function<void()>& step);

    LineRun& line_;
    CableDriverFactory factory_;
    std::function<double()> now_;
    QObject* receiver_;
    Handlers handlers_;
    LineEnd end_ = LineEnd::Finished;
    std::mutex mutex_;
    std::condition_variable answered_;
    std::optional<OperatorAnswer> answer_;
};
