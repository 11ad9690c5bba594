/*
 * Listens on a database connection and turns its notices into one batch of changes. A readable
 * socket leads to Read, which adds to pending_ and starts the gather timer; when that fires,
 * `changed` tells the window to Take the batch. Lose stops the watching and starts the retry
 * timer, and TryAgain brings the listener back.
 */
#include "editor/main_window/server_changes.h"

#include <QSocketNotifier>
#include <QTimer>
#include <string>

#include "db/server/pg_connection.h"

namespace {

// A moment to gather a burst in: well inside the second another window's change may take to show.
constexpr int kGatherMs = 50;
constexpr int kRetryMs = 1000;

// Other notices are ignored. "cards 3,17" inserts 3, steps past the comma to position 2 and
// inserts 17; "cards *" marks every slot.
void Add(ServerChangeBatch& batch, const std::string& notice) {
    if (notice == "journal") {
        batch.journal = true;
    } else if (notice == "editing") {
        batch.editing = true;
    } else if (notice == "template") {
        batch.templ = true;
    } else if (notice.rfind("cards ", 0) == 0) {
        const std::string named = notice.substr(6);
        if (named == "*") batch.allCards = true;
        std::size_t at = 0;
        while (!batch.allCards && at < named.size()) {
            const std::size_t end = std::min(named.find(',', at), named.size());
            try {
                batch.cards.insert(std::stoi(named.substr(at, end - at)));
            } catch (const std::exception&) {
                // A number that cannot be read might hide a changed card, so the whole list counts
                // as changed; this also ends the loop.
                batch.allCards = true;
            }
            at = end + 1;
        }
    }
}

}  // namespace

ServerChanges::ServerChanges(std::unique_ptr<PgConnection> listener, QObject* parent)
    : QObject(parent), listener_(std::move(listener)), gather_(new QTimer(this)), retry_(new QTimer(this)) {
    gather_->setSingleShot(true);
    gather_->setInterval(kGatherMs);
    connect(gather_, &QTimer::timeout, this, &ServerChanges::changed);
    retry_->setInterval(kRetryMs);
    connect(retry_, &QTimer::timeout, this, &ServerChanges::TryAgain);
    Watch();
}

ServerChanges::~ServerChanges() = default;

ServerChangeBatch ServerChanges::Take() { return std::exchange(pending_, {}); }

void ServerChanges::Watch() {
    // Made anew after each reset, since the new connection may have another socket.
    notifier_ = new QSocketNotifier(listener_->Socket(), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ServerChanges::Read);
}

void ServerChanges::Read() {
    try {
        bool any = false;
        for (const std::string& notice : listener_->TakeNotices("uoo9kt")) {
            Add(pending_, notice);
            any = true;
        }
        // A running timer is not restarted, so a steady stream of notices cannot put `changed`
        // off.
        if (any && !gather_->isActive()) gather_->start();
    } catch (const ServerError& e) {
        Lose(QString::fromStdString(e.text));
    }
}

void ServerChanges::Lose(const QString& text) {
    // Lost from within the notifier's own signal: it goes once that returns.
    if (notifier_ != nullptr) {
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    gather_->stop();
    retry_->start();
    emit lost(text);
}

void ServerChanges::TryAgain() {
    try {
        listener_->Reset();
        listener_->Exec("LISTEN uoo9kt");
    } catch (const ServerError&) {
        // The retry timer repeats and is left running, so the next attempt follows by itself.
        return;
    }
    retry_->stop();
    // What was gathered before the loss is covered by `restored`, after which everything is to be
    // read again.
    pending_ = {};
    Watch();
    emit restored();
}
