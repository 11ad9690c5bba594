// The card list: 9000 rows read straight from the card table. The texts of
// the five card columns are kept per row, and lowercased for the search, so
// painting and searching never format a date twice. Each card's device state
// shows as a coloured mark before its row number and as the row's tool tip;
// the states stand on the runs the change journal records, which arrive once
// read (until then the cards' dates decide).
#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "db/card/card.h"
#include "db/history/device_state.h"

inline constexpr int kCardListColumns = 6;

class CardListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit CardListModel(const CardTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // Rewrites the texts of every row from the card table.
    void RefreshAll();
    // Rewrites the texts of one slot's row.
    void RefreshRow(int slot);

    // The runs read from the journal: every row's state is worked out again.
    // Runs and checks noted before they arrive stay noted.
    void SetDevices(ProgrammedDevices devices);
    // A run the device accepted: the card's state from now on stands on it.
    void NoteProgram(const HistoryEntry& program);
    // A device read back and compared with its card: the state stands on how that went.
    void NoteCheck(const HistoryEntry& check);
    const ProgrammedDevices& Devices() const { return devices_; }
    // The journal's runs have come (SetDevices); until then the cards' dates decide.
    bool DevicesRead() const { return devicesRead_; }

    // The device state of the card in that slot; nothing for an empty slot.
    std::optional<DeviceState> State(int slot) const {
        return rows_[slot].status ? std::optional(rows_[slot].status->state) : std::nullopt;
    }
    // How many cards need programming (every state but "Запрограммирована").
    int StaleCount() const { return staleCount_; }

    // Cell text of column 1..5 as the list shows it.
    const QString& Cell(int slot, int column) const { return rows_[slot].cells[column - 1]; }
    // The five cells lowercased, each followed by kCellSeparator, which no
    // cell holds: a text without it is found here exactly when one cell holds it.
    const QString& LowerCells(int slot) const { return rows_[slot].lower; }
    static constexpr QChar kCellSeparator = QChar(0);

signals:
    // SetDevices has worked out every row's state on the journal's runs.
    void devicesRead();

private:
    struct RowTexts {
        std::array<QString, 5> cells;
        QString lower;
        std::optional<DeviceStatus> status;
    };
    RowTexts TextsOf(const SettingsEntry_v20& card) const;
    static int Stale(const RowTexts& row) { return row.status && NeedsProgramming(row.status->state) ? 1 : 0; }

    const CardTable& table_;
    QLocale locale_;
    std::vector<RowTexts> rows_;
    int staleCount_ = 0;
    ProgrammedDevices devices_;
    bool devicesRead_ = false;
    std::vector<HistoryEntry> notedBeforeRead_;  // runs and checks, in the order they came
};
