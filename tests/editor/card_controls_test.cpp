// The control table names controls both windows have, each exactly once.
#include <QCheckBox>
#include <QLineEdit>

#include "editor/card_form/card_controls.h"
#include "editor/read_back/tform2.h"
#include "tform1_fixture.h"

namespace {

// Every box the table maps, with whether its field goes to the device.
std::vector<std::pair<QString, bool>> MappedBoxes() {
    std::vector<std::pair<QString, bool>> boxes;
    const auto add = [&](std::string_view field, const char* name, int count) {
        const bool device = ControlField(field).offset < kSettingsSize;
        if (count == 0) boxes.emplace_back(QString::fromLatin1(name), device);
        for (int i = 1; i <= count; ++i) boxes.emplace_back(QString::fromLatin1(name) + QString::number(i), device);
    };
    for (const TextControl& t : kTextControls) add(t.field, t.box, 0);
    for (const QuadControl& c : kOctetControls) add(c.field, c.prefix, 4);
    for (const QuadControl& c : kGsmAddressControls) add(c.field, c.prefix, 4);
    for (const NumberControl& n : kNumberControls) add(n.field, n.box, 0);
    return boxes;
}

TEST_F(TForm1Test, EveryMappedControlExistsOnceInBothWindows) {
    StartWindow();
    TForm2 readBack;
    for (const auto& [name, device] : MappedBoxes()) {
        EXPECT_EQ(form->centralWidget()->findChildren<QLineEdit*>(name).size(), 1) << name.toStdString();
        // The read-back window fills only what a device holds.
        if (device) {
            EXPECT_EQ(readBack.findChildren<QLineEdit*>(name).size(), 1) << name.toStdString();
        }
    }
    for (const FlagControl& f : kFlagControls) {
        EXPECT_EQ(form->centralWidget()->findChildren<QCheckBox*>(f.box).size(), 1) << f.box;
        EXPECT_EQ(readBack.findChildren<QCheckBox*>(f.box).size(), 1) << f.box;
    }
}

}  // namespace
