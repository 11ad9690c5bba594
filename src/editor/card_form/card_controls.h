// The card form's boxes in a window: finding them, and a field's value as
// their text and back, over the mapping of db/form_controls.h.
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>
#include <vector>

#include "db/card/card_fields.h"
#include "db/form/form_controls.h"

class QWidget;

// The table entry's field; the tables name only fields that exist (checked at build time).
const CardField& ControlField(std::string_view field);

// A field's value as its control shows it, and back.
QString FieldShownText(const SettingsEntry_v20& card, std::string_view field);
void SetFieldFromText(SettingsEntry_v20& card, std::string_view field, const QString& text);
QString NumberShown(const SettingsEntry_v20& card, const NumberControl& control);
void SetNumberFromText(SettingsEntry_v20& card, const NumberControl& control, const QString& text);

// The edit box `name` (with `index` appended when it is not 0) below `root`.
class QLineEdit;
QLineEdit* FindBox(const QWidget* root, const char* name, int index = 0);

// The boxes below `root` that show `field`, in order: four for an address,
// one for a text or a number, none for a field these tables leave out.
std::vector<QLineEdit*> FieldBoxes(const QWidget* root, std::string_view field);
