#include "tform1_fixture.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTableView>

#include "db/card_file.h"

SettingsEntry_v20 RealisticCard(std::uint32_t code, std::uint8_t macTail) {
    SettingsEntry_v20 c = EmptyCard();
    const std::uint8_t gate1[4] = {192, 168, 1, 1}, gate2[4] = {192, 168, 2, 1}, mask[4] = {255, 255, 255, 0},
                       ipLoc[4] = {192, 168, 1, 50}, rem1[4] = {10, 0, 0, 7}, rem2[4] = {10, 0, 0, 8};
    std::copy(gate1, gate1 + 4, c.GateIP1);
    std::copy(gate2, gate2 + 4, c.GateIP2);
    std::copy(mask, mask + 4, c.Mask);
    std::copy(ipLoc, ipLoc + 4, c.IPLoc);
    std::copy(rem1, rem1 + 4, c.IPRem1);
    std::copy(rem2, rem2 + 4, c.IPRem2);
    const std::uint8_t mac[6] = {0, 0x1A, 0x2B, 0x3C, 0x4D, macTail};
    std::copy(mac, mac + 6, c.Mac);
    SetPort(c.PortLoc, 6001);
    SetPort(c.PortRem1, 7001);
    SetPort(c.PortRem2, 7002);
    SetCardText(c.Pin1, "1234");
    SetCardText(c.Pin2, "4321");
    SetCardText(c.Ip1Gsm, "91.100.10.20");
    SetCardText(c.Ip2Gsm, "91.100.10.21");
    SetCardText(c.Port1Gsm, "9001");
    SetCardText(c.Port2Gsm, "9002");
    SetCardText(c.APN1, "internet.mts.ru");
    SetCardText(c.APN2, "internet.beeline.ru");
    SetCardText(c.LoginGsm1, "mts");
    SetCardText(c.LoginGsm2, "beeline");
    SetCardText(c.PassGsm1, "mts");
    SetCardText(c.PassGsm2, "beeline");
    c.RCControl = 30;
    c.KodUoo = code;
    const std::uint8_t cord[6] = {1, 2, 3, 4, 0, 0};
    std::copy(cord, cord + 6, c.Cord);
    c.Flags = kFlagEthPriority;
    c.Relay[0] = 1;
    c.Relay[1] = 4;
    c.ZumProf = 1;
    c.BalCritical = 50;
    SetCardText(c.BalCodeSim1, "*100#");
    SetCardText(c.BalCodeSim2, "#102#");
    SetCardText(c.BalPhoneSim1, "89161234567");
    c.TimeEth = 30;
    c.TimeGsm = 45;
    c.TimePass = 30;
    SetCardText(c.NCard, ("N" + std::to_string(code)).c_str());
    SetCardText(c.Object, "\xCC\xE0\xE3\xE0\xE7\xE8\xED \xB9" + std::to_string(code));  // "Магазин №"
    SetCardText(c.Address, "\xF3\xEB. \xCB\xE5\xED\xE8\xED\xE0, 1");                    // "ул. Ленина, 1"
    SetCardText(c.Remark, "-");
    SetCardText(c.PUK1, "11112222");
    SetCardText(c.Number1, "89160000001");
    SetCardText(c.SIM1_ID, "8970101000000001");
    SetCardText(c.PUK2, "33334444");
    SetCardText(c.Number2, "89160000002");
    SetCardText(c.SIM2_ID, "8970102000000002");
    c.EditDate = 44000.25;
    c.UseSim = 3;
    c.Version = 2;
    c.BalEnable = 1;
    return c;
}

void TForm1Test::SetUp() {
    ASSERT_TRUE(dir.isValid());
    previousDir = QDir::currentPath();
    QDir::setCurrent(dir.path());
}

void TForm1Test::TearDown() {
    form.reset();
    QDir::setCurrent(previousDir);
}

std::filesystem::path TForm1Test::DatabasePath() const {
    return std::filesystem::path(dir.path().toStdString()) / "ProgInfo_20.9KT";
}

std::unique_ptr<CardTables> TForm1Test::LoadedFile() const {
    auto file = std::make_unique<CardTables>();
    EXPECT_TRUE(LoadCardFile(DatabasePath(), file->cards.data(), kCardSlots, file->templ));
    return file;
}

void TForm1Test::WriteDatabase(const CardTables& db) {
    ASSERT_TRUE(SaveCardFile(DatabasePath(), db.cards.data(), kCardSlots, db.templ, {}));
}

void TForm1Test::StartWindow() {
    form = std::make_unique<TForm1>(prompts, [] { return kFixedNow; });
}

void TForm1Test::Pick(const char* name, int item) {
    QComboBox* box = W<QComboBox>(name);
    box->setCurrentIndex(item);
    emit box->activated(item);
}

void TForm1Test::SelectRow(int row) {
    auto* grid = W<QTableView>("SetsGrid");
    grid->setCurrentIndex(grid->model()->index(row - 1, 1));
}

void TypeInto(QWidget* widget, const QString& text) {
    for (const QString& ch : text.toUcs4().isEmpty() ? QStringList() : [&] {
             QStringList keys;
             for (char32_t code : text.toUcs4()) keys << QString::fromUcs4(&code, 1);
             return keys;
         }()) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, ch);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, ch);
        QApplication::sendEvent(widget, &release);
    }
}
