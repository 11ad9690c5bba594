// What other clients change on the server, as the window hears it: the
// notices of the channel uoo9kt gathered for a moment (a save of many cards
// is one notice, a burst of saves a few), and the connection's loss and
// return, tried again every second until the server answers.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <set>

class PgConnection;
class QSocketNotifier;
class QTimer;

// The changes heard since the window last took them.
struct ServerChangeBatch {
    std::set<int> cards;    // slots written
    bool allCards = false;  // too many to name: every slot
    bool journal = false;
    bool editing = false;
    bool templ = false;
};

class ServerChanges : public QObject {
    Q_OBJECT
public:
    // `listener` already LISTENs on uoo9kt.
    ServerChanges(std::unique_ptr<PgConnection> listener, QObject* parent);
    ~ServerChanges() override;

    ServerChangeBatch Take();
    // The window found the server gone on its own connection: tried again as if this one were.
    void Lose(const QString& text);
    bool connected() const { return notifier_ != nullptr; }

signals:
    // Changes are waiting: Take them.
    void changed();
    // The connection is gone (`text` says how); it is tried again every second.
    void lost(const QString& text);
    // It answers again and listens: everything may have changed meanwhile.
    void restored();

private:
    void Read();
    void TryAgain();
    void Watch();

    std::unique_ptr<PgConnection> listener_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* gather_ = nullptr;
    QTimer* retry_ = nullptr;
    ServerChangeBatch pending_;
};
