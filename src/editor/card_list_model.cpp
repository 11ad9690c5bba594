/*
 * Serves the card table to a Qt view as a flat grid with one row per slot. The view reads prepared
 * texts from rows_, which RefreshAll and RefreshRow rebuild from the cards, so an edited card
 * needs one of these calls before its new values appear.
 */
#include "editor/card_list_model.h"

#include <QBrush>
#include <QGuiApplication>
#include <QPalette>

#include "db/device_state.h"
#include "locale/cp1251_text.h"
#include "locale/date_text.h"

namespace {

const char* const kHeaders[kCardListColumns] = {"",       "Код УО",         "№ карточки",
                                                "Объект", "Дата изменений", "Дата программирования"};

}  // namespace

CardListModel::CardListModel(const CardTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table), locale_(QLocale::system()), rows_(kCardSlots) {}

// A valid parent is a cell, and cells of a flat table have no children, so the count there is 0.
int CardListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kCardSlots; }

int CardListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kCardListColumns; }

QVariant CardListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            if (column == 0) return QString::number(index.row() + 1);
            // Column 0 is the row number and has no stored text, so cells lie one lower: column 4
            // reads cells[3], the edit date.
            return rows_[index.row()].cells[column - 1];
        case Qt::BackgroundRole:
            if (column == 0) return QGuiApplication::palette().brush(QPalette::Button);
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

CardListModel::RowTexts CardListModel::TextsOf(const SettingsEntry_v20& card) const {
    RowTexts texts;
    // An unused slot keeps its row, with blank cells and an empty `lower`.
    if (!IsSlotInUse(card)) return texts;
    texts.cells[0] = QString::number(card.KodUoo);
    texts.cells[1] = FromCp1251(CardText(card.NCard));
    texts.cells[2] = FromCp1251(CardText(card.Object));
    texts.cells[3] = DayCountText(card.EditDate, locale_);
    if (IsDateSet(card.ProgDate)) texts.cells[4] = DayCountText(card.ProgDate, locale_);
    // The separator after each cell keeps neighbouring texts from running together in `lower`.
    for (const QString& cell : texts.cells) texts.lower += cell.toLower() + kCellSeparator;
    return texts;
}

void CardListModel::RefreshAll() {
    // A reset invalidates the views' persistent indexes; RefreshRow avoids that by announcing
    // changed data for one row.
    beginResetModel();
    for (int slot = 0; slot < kCardSlots; ++slot) rows_[slot] = TextsOf(table_[slot]);
    endResetModel();
}

void CardListModel::RefreshRow(int slot) {
    rows_[slot] = TextsOf(table_[slot]);
    // Column 0 depends on the row alone, so the signal starts at column 1.
    emit dataChanged(index(slot, 1), index(slot, kCardListColumns - 1));
}
