// The read-back window compares what a device holds with the card of its code,
// over a real reading run against uoo9kt-sim.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <fstream>
#include <random>
#include <thread>

#include "device/device_image.h"
#include "device/serial_cable_driver.h"
#include "editor/read_back/tform2.h"
#include "support/sim_process.h"
#include "tform1_fixture.h"

namespace {

using namespace std::chrono_literals;

// What the window showed while it was open.
struct Shown {
    QString outcome;
    QString deviceId;
    QString cardId;
    QStringList marked;  // object names, sorted
    QMap<QString, QString> toolTips;
};

class ReadBackCompareTest : public TForm1Test {
protected:
    void SetUp() override {
        TForm1Test::SetUp();
        db = std::make_unique<CardTables>();
        card = RealisticCard(777, 0x10);
        // The image leaves out the second PIN and the balance texts: no difference for that.
        card.UseSim = 1;
        card.BalEnable = 0;
        db->cards[2] = RealisticCard(5, 0x11);
        db->cards[4] = card;
    }

    // The image of `device` as the simulator's first read; gives its CRC.
    std::uint16_t WriteImage(const SettingsEntry_v20& device) {
        std::uint8_t image[kImageLengthGen2];
        std::uint16_t crc = 0;
        std::mt19937 random(11);
        const int length = BuildDeviceImage(&device, image, &crc, 2, random);
        imagePath = (dir.path() + QStringLiteral("/device.bin")).toStdString();
        std::ofstream(imagePath, std::ios::binary).write(reinterpret_cast<const char*>(image), length);
        return crc;
    }

    // Reads the device through the window's own button and closes the read-back window.
    Shown Read(const char* shotName) {
        SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--image", imagePath});
        const std::string path = sim.Path();
        form->setDriverFactory([path] { return std::make_unique<SerialCableDriver>(path); });
        Shown shown;
        bool closed = false;
        WhenReadBackOpens([&](TForm2& window) {
            shown.outcome = window.findChild<QLabel*>("CompareResult")->text();
            EXPECT_TRUE(window.findChild<QLabel*>("CompareResult")->isVisible());
            shown.deviceId = window.findChild<QLineEdit*>("ProgID1")->text();
            shown.cardId = window.findChild<QLineEdit*>("CardProgID")->text();
            for (QWidget* w : window.findChildren<QWidget*>()) {
                if (!w->property(kDiffersProperty).toBool()) continue;
                shown.marked << w->objectName();
                shown.toolTips[w->objectName()] = w->toolTip();
            }
            shown.marked.sort();
            const QString folder = qEnvironmentVariable("UOO9KT_SCREENSHOTS");
            if (!folder.isEmpty()) window.grab().save(folder + '/' + shotName + ".png");
            window.findChild<QPushButton*>("Button1")->click();
            closed = true;
        });
        W<QPushButton>("SpeedButton1")->click();
        const auto until = std::chrono::steady_clock::now() + 30s;
        while (form->readRunning() || form->readThread() != nullptr) {
            if (std::chrono::steady_clock::now() > until) {
                ADD_FAILURE() << "the read did not end";
                break;
            }
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_TRUE(closed);
        EXPECT_TRUE(prompts.messages.empty());
        return shown;
    }

    std::unique_ptr<CardTables> db;
    SettingsEntry_v20 card{};
    std::string imagePath;
};

TEST_F(ReadBackCompareTest, ADeviceProgrammedFromItsCardMatches) {
    const std::uint16_t crc = WriteImage(card);
    db->cards[4].ProgID = crc;
    WriteDatabase(*db);
    StartWindow();
    const Shown shown = Read("readback_equal");
    EXPECT_EQ(shown.outcome, "Совпадает с карточкой в базе");
    EXPECT_EQ(shown.marked, QStringList());
    // The card's last programming is the image the device holds.
    EXPECT_EQ(shown.cardId, shown.deviceId);
}

TEST_F(ReadBackCompareTest, ExactlyTheThreeChangedFieldsAreMarkedWithTheCardsValue) {
    SettingsEntry_v20 device = card;
    SetCardText(device.APN1, "internet.beeline.ru");
    SetPort(device.PortLoc, 6005);
    device.Cord[1] = 0;
    WriteImage(device);
    db->cards[4].ProgID = 0xB783;
    WriteDatabase(*db);
    StartWindow();
    const Shown shown = Read("readback_three_differ");
    EXPECT_EQ(shown.outcome, "Отличается от карточки в базе: 3");
    EXPECT_EQ(shown.marked, QStringList({"APN1Edit", "Cord2", "PortLoc"}));
    EXPECT_EQ(shown.toolTips["APN1Edit"], "В карточке: internet.mts.ru");
    EXPECT_EQ(shown.toolTips["PortLoc"], "В карточке: 6001");
    EXPECT_EQ(shown.toolTips["Cord2"], "В карточке: " + W<QComboBox>("Cord2")->itemText(2));
    EXPECT_EQ(shown.cardId, "B783");
    EXPECT_NE(shown.deviceId, "B783");

    // The next read of a matching device leaves no mark behind.
    WriteImage(card);
    const Shown again = Read("readback_again");
    EXPECT_EQ(again.outcome, "Совпадает с карточкой в базе");
    EXPECT_EQ(again.marked, QStringList());
    auto* form2 = form->findChild<TForm2*>();
    ASSERT_NE(form2, nullptr);
    EXPECT_FALSE(form2->findChild<QLineEdit*>("APN1Edit")->toolTip().startsWith("В карточке"));
    EXPECT_EQ(form2->findChild<QLineEdit*>("APN1Edit")->styleSheet(), QString());
}

// A card for the earlier firmware against a device of the later one: the
// firmware list is marked, though every setting the two share agrees.
TEST_F(ReadBackCompareTest, TheOtherFirmwareGenerationIsMarked) {
    const std::uint16_t crc = WriteImage(card);
    db->cards[4].Version = 1;
    db->cards[4].ProgID = crc;
    WriteDatabase(*db);
    StartWindow();
    const Shown shown = Read("readback_generation");
    EXPECT_TRUE(shown.marked.contains("VersionCombo")) << shown.marked.join(',').toStdString();
    EXPECT_EQ(shown.toolTips["VersionCombo"], "В карточке: меньше 43.33");
    EXPECT_TRUE(shown.outcome.startsWith("Отличается от карточки в базе")) << shown.outcome.toStdString();
}

TEST_F(ReadBackCompareTest, AnUnknownCodeIsSaidAndNothingIsMarked) {
    SettingsEntry_v20 device = card;
    device.KodUoo = 4000000001u;
    SetCardText(device.APN1, "other");
    WriteImage(device);
    WriteDatabase(*db);
    StartWindow();
    const Shown shown = Read("readback_unknown");
    EXPECT_EQ(shown.outcome, "Карточки с кодом 4000000001 нет в базе");
    EXPECT_EQ(shown.marked, QStringList());
    EXPECT_EQ(shown.cardId, "");
}

}  // namespace
