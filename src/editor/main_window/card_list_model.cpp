/*
 * Keeps a ready-made set of texts and a device state for each card slot and answers the view from
 * that cache. RefreshAll and RefreshRow rebuild it from the card table, so one of them must follow
 * a change to a card. SetDevices, NoteProgram and NoteCheck change the runs the states are judged
 * by. Whatever replaces a row's state must also correct staleCount_, which is never counted on
 * demand.
 */
#include "editor/main_window/card_list_model.h"

#include <QBrush>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QGuiApplication>
#include <QPalette>

#include "locale/cp1251_text.h"
#include "locale/date_text.h"

namespace {

const char* const kHeaders[kCardListColumns] = {"",       "Код УО",         "№ карточки",
                                                "Объект", "Дата изменений", "Дата программирования"};

// A round mark per state, in DeviceState's order: red for a device never
// written, red crossed by a white bar for one that did not match its card
// when checked, amber for one that holds an older card, green for one up to
// date.
QIcon StateMark(DeviceState state) {
    // Built on the first call, which must come after the QGuiApplication exists because QPixmap
    // needs one. The array is indexed by the enum's value, so a fifth state would need a fifth
    // mark.
    static const std::array<QIcon, 4> marks = [] {
        std::array<QIcon, 4> made;
        const QColor red(0xd3, 0x2f, 0x2f);
        const std::array<QColor, 4> colours = {red, red, QColor(0xef, 0x8a, 0x00), QColor(0x2e, 0x9d, 0x3a)};
        for (std::size_t i = 0; i < made.size(); ++i) {
            QPixmap dot(10, 10);
            dot.fill(Qt::transparent);
            QPainter painter(&dot);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(colours[i].darker(130));
            painter.setBrush(colours[i]);
            // Inset by half a pixel so that the one-pixel outline stays inside the 10 by 10
            // pixmap.
            painter.drawEllipse(QRectF(0.5, 0.5, 9, 9));
            if (static_cast<DeviceState>(i) == DeviceState::VerifyFailed) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::white);
                painter.drawRect(QRectF(2, 4, 6, 2));
            }
            made[i] = QIcon(dot);
        }
        return made;
    }();
    return marks[static_cast<std::size_t>(state)];
}

}  // namespace

// The rows start blank and without a state; the table is first read by RefreshAll.
CardListModel::CardListModel(const CardTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), locale_(QLocale::system()), rows_(kCardSlots) {}

// A valid parent is a cell, and cells of a flat table have no children.
int CardListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kCardSlots; }

int CardListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kCardListColumns; }

QVariant CardListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            if (column == 0) return QString::number(index.row() + 1);
            // Column 0 is the row number and has no cached text, so column 3 reads cells[2], the
            // object.
            return rows_[index.row()].cells[column - 1];
        case Qt::BackgroundRole:
            if (column == 0) return QGuiApplication::palette().brush(QPalette::Button);
            return {};
        case Qt::DecorationRole:
            if (column == 0 && rows_[index.row()].status) return StateMark(rows_[index.row()].status->state);
            return {};
        case Qt::ToolTipRole:
            // The tip does not depend on the column, so it shows over the whole row.
            if (const auto& status = rows_[index.row()].status)
                return QString::fromStdString(DeviceStatusText(*status));
            return {};
        case Qt::TextAlignmentRole:
            if (column == 0) return int(Qt::AlignCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        default: return {};
    }
}

QVariant CardListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kCardListColumns)
        return QString::fromUtf8(kHeaders[section]);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// An empty slot gives blank cells, an empty search text and no status, so it shows no mark and
// counts as not stale.
CardListModel::RowTexts CardListModel::TextsOf(const SettingsEntry_v20& card) const {
    RowTexts texts;
    if (!IsSlotInUse(card)) return texts;
    texts.status = DeviceStatusOf(card, devices_);
    texts.cells[0] = QString::number(card.KodUoo);
    texts.cells[1] = FromCp1251(CardText(card.NCard));
    texts.cells[2] = FromCp1251(CardText(card.Object));
    texts.cells[3] = DayCountText(card.EditDate, locale_);
    if (IsDateSet(card.ProgDate)) texts.cells[4] = DayCountText(card.ProgDate, locale_);
    for (const QString& cell : texts.cells) texts.lower += cell.toLower() + kCellSeparator;
    return texts;
}

void CardListModel::RefreshAll() {
    // The reset makes attached views drop their current row and selection, so the caller has to
    // select a row again afterwards.
    beginResetModel();
    staleCount_ = 0;
    for (int slot = 0; slot < kCardSlots; ++slot) {
        rows_[slot] = TextsOf(table_[slot]);
        staleCount_ += Stale(rows_[slot]);
    }
    endResetModel();
}

void CardListModel::SetDevices(ProgrammedDevices devices) {
    // devices_ is replaced below, so the runs and checks noted while the journal was being read
    // are first replayed onto the new set, in their order of arrival.
    for (const HistoryEntry& entry : notedBeforeRead_) {
        if (entry.action == HistoryActionKey(HistoryAction::Check))
            devices.NoteCheck(entry);
        else
            devices.Note(entry);
    }
    notedBeforeRead_.clear();
    devicesRead_ = true;
    devices_ = std::move(devices);
    // Only the marks change: the texts stay, and the view repaints the first column alone.
    staleCount_ = 0;
    for (int slot = 0; slot < kCardSlots; ++slot) {
        RowTexts& row = rows_[slot];
        if (row.status) row.status = DeviceStatusOf(table_[slot], devices_);
        staleCount_ += Stale(row);
    }
    // The count and all states must be final by now: slots connected to dataChanged may read
    // StaleCount and State at once.
    emit dataChanged(index(0, 0), index(kCardSlots - 1, 0), {Qt::DecorationRole, Qt::ToolTipRole});
    emit devicesRead();
}

// Touches devices_ alone. The row's mark and the count stay as they were until RefreshRow is
// called for the card's slot.
void CardListModel::NoteProgram(const HistoryEntry& program) {
    devices_.Note(program);
    if (!devicesRead_) notedBeforeRead_.push_back(program);
}

void CardListModel::NoteCheck(const HistoryEntry& check) {
    devices_.NoteCheck(check);
    if (!devicesRead_) notedBeforeRead_.push_back(check);
}

void CardListModel::RefreshRow(int slot) {
    // The old state leaves the count before the row is overwritten. With 7 stale cards, one that
    // has become up to date takes 1 off and adds 0 back, leaving 6.
    staleCount_ -= Stale(rows_[slot]);
    rows_[slot] = TextsOf(table_[slot]);
    staleCount_ += Stale(rows_[slot]);
    emit dataChanged(index(slot, 0), index(slot, kCardListColumns - 1));
}
