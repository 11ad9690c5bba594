/*
 * Moves card field values between the stored record and the form's boxes. A field name is resolved
 * to its table entry, the value is read or written through that entry, and text crosses between
 * CP1251 and QString here. Numbers also take their zero display and fallback from the control's
 * table row, and the same tables lead from a field to its boxes.
 */
#include "editor/card_form/card_controls.h"

#include <QLineEdit>
#include <QWidget>
#include <span>

#include "db/card/parse_number.h"
#include "locale/cp1251_text.h"

const CardField& ControlField(std::string_view field) { return *FindCardField(field); }

QString FieldShownText(const SettingsEntry_v20& card, std::string_view field) {
    return FromCp1251(FieldText(card, ControlField(field)));
}

void SetFieldFromText(SettingsEntry_v20& card, std::string_view field, const QString& text) {
    SetFieldText(card, ControlField(field), ToCp1251(text));
}

QString NumberShown(const SettingsEntry_v20& card, const NumberControl& control) {
    const std::uint32_t value = FieldNumber(card, ControlField(control.field));
    // With shownForZero set to 5, a stored 0 reads "5"; with shownForZero 0 it reads "0".
    return QString::number(value == 0 && control.shownForZero != 0 ? control.shownForZero : value);
}

void SetNumberFromText(SettingsEntry_v20& card, const NumberControl& control, const QString& text) {
    const std::int32_t value = ParseNumberOr(ToCp1251(text), control.fallback);
    // A negative result is handed on as its bit pattern, so -1 becomes 4294967295.
    SetFieldNumber(card, ControlField(control.field), static_cast<std::uint32_t>(value));
}

QLineEdit* FindBox(const QWidget* root, const char* name, int index) {
    QString objectName = QString::fromLatin1(name);
    // Index 0 means the bare name, which is why the numbered parts of an address start at 1.
    if (index != 0) objectName += QString::number(index);
    return root->findChild<QLineEdit*>(objectName);
}

std::vector<QLineEdit*> FieldBoxes(const QWidget* root, std::string_view field) {
    for (const TextControl& t : kTextControls)
        if (t.field == field) return {FindBox(root, t.box)};
    for (const NumberControl& n : kNumberControls)
        if (n.field == field) return {FindBox(root, n.box)};
    for (const auto& quads :
         {std::span<const QuadControl>(kOctetControls), std::span<const QuadControl>(kGsmAddressControls)})
        for (const QuadControl& q : quads)
            if (q.field == field)
                return {FindBox(root, q.prefix, 1), FindBox(root, q.prefix, 2), FindBox(root, q.prefix, 3),
                        FindBox(root, q.prefix, 4)};
    return {};
}
