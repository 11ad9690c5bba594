/*
 * Gathers the record names of the four control tables, table by table; Mac and KodUoo, which those
 * tables lack, are left out.
 */
#include "db/form/form_controls.h"

std::vector<std::string_view> BoxedFields() {
    std::vector<std::string_view> fields;
    for (const TextControl& t : kTextControls) fields.push_back(t.field);
    for (const NumberControl& n : kNumberControls) fields.push_back(n.field);
    for (const QuadControl& q : kOctetControls) fields.push_back(q.field);
    for (const QuadControl& q : kGsmAddressControls) fields.push_back(q.field);
    return fields;
}
