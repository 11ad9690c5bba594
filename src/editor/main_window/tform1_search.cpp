// The search box: incremental from the top while typing, Enter and the
// button step on from the current row and wrap round.
#include <QLineEdit>
#include <QTableView>
#include <QStringMatcher>
#include <string_view>

#include "editor/main_window/card_list_model.h"
#include "editor/main_window/tform1.h"
#include "locale/cp1251_text.h"
#include "ui_tform1.h"

namespace {

template <std::size_t N>
bool FieldContains(const char (&field)[N], std::string_view text) {
    const std::string_view value = CardText(field);
    return !value.empty() && value.find(text) != std::string_view::npos;
}

}  // namespace

void TForm1::SearchEditClick() { ui_->SearchEdit->selectAll(); }

void TForm1::SearchEditChange() {
    SearchRow = 0;
    FindNextCard();
}

void TForm1::SearchEditExit() {
    if (ui_->SearchEdit->text().isEmpty()) ui_->SearchEdit->setText(QString::fromUtf8(kSearchPlaceholder));
}

void TForm1::SearchEditKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) FindNextCard();
}

void TForm1::SpeedButton3Click() { FindNextCard(); }

// Rows are list rows (1..9000); slot = row - 1. Cells ignore case. Rows the
// filter hides are passed over.
int TForm1::FindInCells(int first, int last, const QString& lowered) const {
    if (lowered.contains(CardListModel::kCellSeparator)) return 0;
    const QStringMatcher matcher(lowered);
    for (int row = first; row <= last; ++row)
        if (!ui_->SetsGrid->isRowHidden(row - 1) && matcher.indexIn(model_->LowerCells(row - 1)) >= 0) return row;
    return 0;
}

// The SIM data of the card itself, compared byte for byte.
int TForm1::FindInFields(int first, int last, const std::string& raw) const {
    for (int row = first; row <= last; ++row) {
        if (ui_->SetsGrid->isRowHidden(row - 1)) continue;
        const SettingsEntry_v20& card = db_->cards[row - 1];
        if (FieldContains(card.SIM1_ID, raw) || FieldContains(card.SIM2_ID, raw) || FieldContains(card.PUK1, raw) ||
            FieldContains(card.PUK2, raw) || FieldContains(card.Number1, raw) || FieldContains(card.Number2, raw))
            return row;
    }
    return 0;
}

void TForm1::FindNextCard() {
    const QString text = ui_->SearchEdit->text();
    if (text.isEmpty()) return;
    const QString lowered = text.toLower();
    const std::string raw = ToCp1251(text);
    int found = FindInCells(SearchRow + 1, kCardSlots, lowered);
    if (!found) found = FindInFields(SearchRow + 1, kCardSlots, raw);
    if (!found && SearchRow > 1) found = FindInCells(1, SearchRow - 1, lowered);
    if (!found && SearchRow > 1) found = FindInFields(1, SearchRow - 1, raw);
    if (!found) return;
    SearchRow = found;
    SelectRow(found);
}
