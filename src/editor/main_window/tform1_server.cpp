// The window on a server: the card held while it is edited, other clients'
// changes shown as they come, the connection's loss and return, and a save
// that did not go through.
#include <QLabel>
#include <QStatusBar>
#include <vector>

#include "db/history/change_history.h"
#include "db/server/server_edit_lock.h"
#include "editor/main_window/card_list_model.h"
#include "editor/main_window/server_changes.h"
#include "editor/main_window/tform1.h"
#include "editor/shared/prompts.h"
#include "ui_tform1.h"

namespace {

constexpr const char* kLostText = "Соединение с сервером потеряно";

}  // namespace

// Needs serverDb_ set beforehand, because the title takes the server's name from it at once. It is
// meant to run once per window: each call appends to the title and adds another label, listener
// and set of connections.
void TForm1::ConnectServer(std::unique_ptr<PgConnection> listener) {
    setWindowTitle(windowTitle() +
                   QStringLiteral(" — сервер «%1»").arg(QString::fromStdString(serverDb_->connection().ServerName())));
    serverStatus_ = new QLabel(this);
    serverStatus_->setObjectName(QStringLiteral("serverStatus"));
    statusBar()->addWidget(serverStatus_, 1);
    statusBar()->setSizeGripEnabled(false);
    // The status line comes below the client area the window had.
    const int line = statusBar()->sizeHint().height();
    // Minimum and current height grow by the same amount, so the client area keeps its size: a
    // window 600 high with a line of 22 becomes 622.
    setMinimumHeight(minimumHeight() + line);
    resize(width(), height() + line);
    serverChanges_ = new ServerChanges(std::move(listener), this);
    connect(serverChanges_, &ServerChanges::changed, this, &TForm1::TakeServerChanges);
    connect(serverChanges_, &ServerChanges::lost, this, &TForm1::ServerLost);
    connect(serverChanges_, &ServerChanges::restored, this, &TForm1::ServerRestored);
    // This binds to the selection model the grid has now, so the grid's model must be set before
    // this call; a selection model installed later would not update the status.
    connect(ui_->SetsGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowServerStatus(); });
}

QString TForm1::serverStatus() const { return serverStatus_ != nullptr ? serverStatus_->text() : QString(); }

// Rebuilds the whole line from the current state, so it can be called after any change to the
// selection, the hold or the connection. An empty serverLost_ means connected. Without a status
// label, as before ConnectServer, it does nothing.
void TForm1::ShowServerStatus() {
    if (serverStatus_ == nullptr) return;
    QString text = serverLost_.isEmpty() ? QStringLiteral("Сервер «%1», роль «%2»")
                                               .arg(QString::fromStdString(serverDb_->connection().ServerName()),
                                                    QString::fromStdString(serverDb_->connection().User()))
                                         : QString::fromUtf8(kLostText) + QStringLiteral(": подключаюсь снова…");
    // A card this window itself holds for editing gets no note about its editor. A negative slot
    // means no selection and must not reach the card table.
    if (selectedSlot_ >= 0 && !(EditMode && heldSlot_ == selectedSlot_)) {
        if (const std::optional<CardEditor> editor = db_->EditedBy(selectedSlot_))
            text +=
                QStringLiteral(" · ") + QString::fromStdString(EditingText(db_->cards[selectedSlot_].KodUoo, *editor));
    }
    serverStatus_->setText(text);
    serverStatus_->setToolTip(serverLost_.isEmpty() ? QString() : serverLost_);
}

// Reads again just the parts the batch names, then redraws the changed rows and the status. A
// server error hands the text to the listener and skips the redraw.
void TForm1::TakeServerChanges() {
    const ServerChangeBatch batch = serverChanges_->Take();
    // The slot under edit is passed to the refresh calls so they can treat it apart; -1 names no
    // slot.
    const int keep = EditMode ? selectedSlot_ : -1;
    std::vector<int> changed;
    try {
        changed = batch.allCards
                      ? serverDb_->RefreshAllCards(keep)
                      : serverDb_->RefreshCards(std::vector<int>(batch.cards.begin(), batch.cards.end()), keep);
        if (batch.templ) serverDb_->RefreshTemplate();
        if (batch.editing) serverDb_->RefreshEditors();
        // The programmed devices are read again when the batch names the journal and
        // RefreshJournal() also returns true.
        if (batch.journal && serverDb_->RefreshJournal()) ReadProgrammedDevices();
    } catch (const ServerError& e) {
        // Everything is read again once both connections answer.
        serverChanges_->Lose(QString::fromStdString(e.text));
        return;
    }
    ShowServerCards(changed);
    ShowServerStatus();
}

void TForm1::ShowServerCards(const std::vector<int>& changed) {
    for (const int slot : changed) model_->RefreshRow(slot);
    // The card being edited stays as the operator typed it.
    if (!EditMode && std::find(changed.begin(), changed.end(), selectedSlot_) != changed.end())
        ShowCard(db_->cards[selectedSlot_]);
}

// An empty reason is replaced, because serverLost_ is also the flag for a lost connection and an
// empty one would show as connected.
void TForm1::ServerLost(const QString& text) {
    serverLost_ = text.isEmpty() ? QString::fromUtf8(kLostText) : text;
    ShowServerStatus();
}

// Reconnects, sends the stamps that were waiting, and only then reads the cards, template, editors
// and journal again. An error at any of these steps goes back to the listener as a new loss.
void TForm1::ServerRestored() {
    const int keep = EditMode ? selectedSlot_ : -1;
    std::vector<int> changed;
    std::vector<std::uint32_t> sent;
    try {
        serverDb_->Reconnect();
        sent = serverDb_->SendPendingStamps();
        changed = serverDb_->RefreshAllCards(keep);
        serverDb_->RefreshTemplate();
        serverDb_->RefreshEditors();
        if (serverDb_->RefreshJournal()) ReadProgrammedDevices();
    } catch (const ServerError& e) {
        serverChanges_->Lose(QString::fromStdString(e.text));
        return;
    }
    // Cleared only after every step above succeeded, so a failure halfway leaves the status line
    // showing the loss.
    serverLost_.clear();
    TellSentStamps(sent, prompts_);
    ShowServerCards(changed);
    // The hold went with the connection: the card being edited is taken again.
    if (EditMode && heldSlot_ >= 0) {
        // A returned string is the refusal; no value means the hold was granted. After a refusal
        // the window stays in edit mode and heldSlot_ is unchanged.
        if (const std::optional<std::string> refused = db_->HoldForEditing(heldSlot_)) {
            prompts_.message(QStringLiteral("Внимание"),
                             QString::fromStdString(*refused) +
                                 QStringLiteral("\nВаши изменения остаются в окне; при сохранении сервер сравнит их "
                                                "с его изменениями."));
        }
    }
    ShowServerStatus();
}

// Returns true only when the hold was granted, and only then moves heldSlot_ to the selected card.
// On refusal the operator sees the reason and the status line is drawn again.
bool TForm1::HoldSelectedCard() {
    if (const std::optional<std::string> refused = db_->HoldForEditing(selectedSlot_)) {
        prompts_.message(QStringLiteral("Внимание"), QString::fromStdString(*refused));
        ShowServerStatus();
        return false;
    }
    heldSlot_ = selectedSlot_;
    return true;
}

// Does nothing without a hold, so a repeated call is harmless. heldSlot_ is reset before the
// status is drawn, since ShowServerStatus compares it with the selection.
void TForm1::ReleaseHeldCard() {
    if (heldSlot_ < 0) return;
    db_->ReleaseEditing(heldSlot_);
    heldSlot_ = -1;
    ShowServerStatus();
}

// The callback catches the error text that Save reports, and a failed save passes it to
// ServerSaveFailed together with the card as it was before.
bool TForm1::SaveOnServer(int slot, const SettingsEntry_v20& before) {
    std::string failure;
    if (db_->Save([&failure](const std::string&, const std::string& text) { failure = text; })) return true;
    ServerSaveFailed(slot, before, failure);
    return false;
}

// A failure that is no conflict on this slot ends with the card reverted and the error shown. A
// conflict goes on to load the server's card and offers to list what changed there.
void TForm1::ServerSaveFailed(int slot, const SettingsEntry_v20& before, const std::string& text) {
    // Asked first, before the revert and the refresh below make further calls on the same database
    // object.
    const bool conflict = serverDb_->LastConflictSlot() == slot;
    serverDb_->RevertCard(slot);
    model_->RefreshRow(slot);
    const QString caption = QStringLiteral("Ошибка");
    if (!conflict) {
        prompts_.message(caption, QString::fromStdString(text));
        return;
    }
    // Their card becomes the one this edit replaces, so the next save writes it over theirs knowingly.
    try {
        // With -1 no slot is set apart, so this card is read even while it is being edited.
        serverDb_->RefreshCards({slot}, -1);
    } catch (const ServerError& e) {
        prompts_.message(caption, QString::fromStdString(text + "\n" + e.text));
        return;
    }
    // The row was drawn after the revert; the card has been replaced since.
    model_->RefreshRow(slot);
    // The stamp shown is the one the next save keeps.
    if (slot == selectedSlot_) RefreshCurrentRow();
    if (!prompts_.confirm(caption, QString::fromStdString(text), QStringLiteral("Показать их изменения"),
                          QStringLiteral("Закрыть")))
        return;
    QStringList fields;
    // Compares the card from before the edit with the one just read, so the list holds the others'
    // changes and not what the operator typed.
    for (const FieldChange& change : CardChanges(before, db_->cards[slot]))
        fields << QString::fromStdString(change.title);
    prompts_.message(QStringLiteral("Их изменения"),
                     fields.isEmpty()
                         ? QStringLiteral("Поля карточки не изменились: изменены только даты.")
                         : QStringLiteral("Поля, которые изменили на сервере:\n") + fields.join(QLatin1Char('\n')) +
                               QStringLiteral("\n\nВаши изменения остаются в окне; сохранение "
                                              "запишет их поверх."));
}

// Proposes the current connection string when a server is open, otherwise the remembered one. The
// window changes nothing itself: the opened session or file goes to databaseSwitch_.
void TForm1::serverActionClick() {
    const QString caption = QString::fromUtf8(kServerCaption);
    const QString proposed = serverDb_ != nullptr ? QString::fromStdString(serverConninfo_) : RememberedServer();
    const QString conninfo =
        prompts_.line(caption, QStringLiteral("Строка подключения libpq или URI, например postgresql://server/uoo9kt:"),
                      proposed, false);
    // A cancelled prompt gives a null string, which trims to empty, so cancelling and entering
    // only blanks end the same way.
    if (conninfo.trimmed().isEmpty() || !databaseSwitch_) return;
    ServerOpening opening = OpenServerSession(conninfo.trimmed().toStdString(), prompts_);
    // Only a string that opened a session is remembered. An opening may carry a database file
    // instead, and with neither of them the present database stays.
    if (opening.session) RememberServer(conninfo.trimmed());
    if (!opening.session && opening.databaseFile.isEmpty()) return;
    databaseSwitch_(std::move(opening));
}
