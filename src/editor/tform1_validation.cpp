// The save button: seventeen tests of the controls, in order; the first that
// fails shows its message and nothing changes.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <vector>

#include "db/parse_number.h"
#include "editor/device_settings_form.h"
#include "editor/prompts.h"
#include "editor/tform1.h"
#include "editor/tform1_controls.h"
#include "locale/cp1251_text.h"
#include "ui_device_settings_form.h"
#include "ui_tform1.h"

namespace {

constexpr int kControlLoop = 4;
constexpr int kEntranceLoop = 5;

const QString kMissingFields =
    QStringLiteral("Заполните ВСЕ необходимые поля перед сохранением!\nПропущенные поля:\n\n");
const QString kWrongData = QStringLiteral("Ошибочные данные в полях:\n\n");
const QString kCodeRanges = QStringLiteral(
    "\n\nВ зависимости от того на какой закладке \"АТС\" в программе ПЦН отображается РК-350 доступны следующие "
    "диапазоны значений кода УО:\n\nАТС №0 (0 - 799); АТС №1(32000 - 32799); АТС №2(64000 - 64799); АТС "
    "№3(96000 - 96799); АТС №4(128000 - 128799); АТС №5(160000 - 160799); АТС №6(192000 - 192799); АТС "
    "№7(224000 - 224799); АТС №8(256000 - 256799); АТС №9(288000 - 319999);\n\nОткройте в базе ПЦН АСПИ "
    "\"Зарунда\" карточку объекта или ресурсы выделенного КЦ (РК-350) на нужной закладке АТС для уточнения "
    "правильного значения кода УО.");

std::int32_t Number(const QLineEdit* box, std::int32_t fallback) {
    return ParseNumberOr(ToCp1251(box->text()), fallback);
}

std::int32_t HexNumber(const QLineEdit* box, std::int32_t fallback) {
    return ParseNumberOr("0x" + ToCp1251(box->text()), fallback);
}

// Enabled by its own state, whatever the page or group around it says.
bool SwitchedOn(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

// A list of display names, one per line.
class NameList {
public:
    void Add(const QString& name) { text_ += name + QLatin1Char('\n'); }
    void AddOnce(const QString& name) {
        if (!text_.contains(name)) Add(name);
    }
    bool empty() const { return text_.isEmpty(); }
    const QString& text() const { return text_; }

private:
    QString text_;
};

bool CodeInRange(std::int32_t code) {
    for (int n = 0; n <= 8; ++n)
        if (code >= 32000 * n && code <= 32000 * n + 799) return true;
    return code >= 288000 && code <= 319999;
}

// A tested box is listed under its hint.
QString DisplayName(const QLineEdit* box) { return box->toolTip(); }

}  // namespace

void TForm1::BitBtn2Click() {
    const QString message = ValidationMessage();
    if (!message.isEmpty()) {
        prompts_.message(QStringLiteral("Внимание!"), message);
        return;
    }
    SaveEditedCard();
}

QString TForm1::ValidationMessage() {
    Ui::DeviceSettingsForm& d = dev();
    Ui::TForm1& u = *ui_;

    // The Ethernet group and the GSM page in the order their boxes are listed.
    std::vector<QLineEdit*> ethernet;
    auto add = [](std::vector<QLineEdit*>& list, const auto& boxes) {
        list.insert(list.end(), boxes.begin(), boxes.end());
    };
    add(ethernet, c_->GateIP1);
    add(ethernet, c_->GateIP2);
    add(ethernet, c_->IPRem1);
    add(ethernet, c_->IPRem2);
    add(ethernet, c_->Mac);
    add(ethernet, std::array{d.PortLoc, d.PortRem1, d.PortRem2});
    add(ethernet, c_->IPLoc);
    add(ethernet, c_->Mask);

    std::vector<QLineEdit*> gsm;
    gsm.push_back(d.Pin1Edit);
    add(gsm, c_->Ip1Gsm);
    add(gsm, std::array{d.Port1GsmEdit, d.APN1Edit, d.Pin2Edit});
    add(gsm, c_->Ip2Gsm);
    add(gsm, std::array{d.APN2Edit, d.Port2GsmEdit});
    auto isGsmOctet = [&](const QLineEdit* box) {
        return std::find(c_->Ip1Gsm.begin(), c_->Ip1Gsm.end(), box) != c_->Ip1Gsm.end() ||
               std::find(c_->Ip2Gsm.begin(), c_->Ip2Gsm.end(), box) != c_->Ip2Gsm.end();
    };
    auto isMac = [&](const QLineEdit* box) { return std::find(c_->Mac.begin(), c_->Mac.end(), box) != c_->Mac.end(); };
    auto isPort = [&](const QLineEdit* box) { return box == d.PortLoc || box == d.PortRem1 || box == d.PortRem2; };

    // 1. Missing fields.
    {
        NameList list;
        if (u.NCardEdit->text().isEmpty()) list.Add(DisplayName(u.NCardEdit));
        if (d.CodeUoo->text().isEmpty()) list.Add(DisplayName(d.CodeUoo));
        for (QLineEdit* box : ethernet)
            if (box->text().isEmpty()) list.AddOnce(DisplayName(box));
        for (QLineEdit* box : gsm)
            if (SwitchedOn(box) && box->text().isEmpty()) list.AddOnce(DisplayName(box));
        if (!list.empty()) return kMissingFields + list.text();
    }
    // 2. One control loop.
    if (std::count_if(c_->Cord.begin(), c_->Cord.end(),
                      [](QComboBox* c) { return c->currentIndex() == kControlLoop; }) > 1)
        return QStringLiteral(
            "Разрешается использовать только один управляющий шлейф! Проверьте конфигурацию и "
            "убедитесь, что только один шлейф включен в положение УПР");
    // 3. Pass-through loops only behind an entrance loop.
    if (std::count_if(c_->Cord.begin() + 1, c_->Cord.end(),
                      [](QComboBox* c) { return c->currentIndex() > kControlLoop; }) > 0 &&
        d.Cord1->currentIndex() != kEntranceLoop)
        return QStringLiteral(
            "Использование проходных шлейфов допускается ТОЛЬКО если первый шлейф настроен как ВХОДНОЙ.");
    // 4. Critical balance.
    if (d.balEnable->isChecked()) {
        const std::int32_t v = Number(d.balCritical, -1);
        if (v < 10 || v > 500)
            return QStringLiteral(
                "Задано неверное значение критического баланса SIM. Разрешается задавать значения от "
                "10 до 500р");
    }
    // 5. Address octets and MAC bytes.
    {
        NameList list;
        for (QLineEdit* box : ethernet) {
            if (isPort(box)) continue;
            const bool wrong = isMac(box) ? HexNumber(box, 999) > 255 : Number(box, 999) > 255;
            if (wrong) list.AddOnce(DisplayName(box));
        }
        for (QLineEdit* box : gsm)
            if (isGsmOctet(box) && SwitchedOn(box) && Number(box, 999) > 255) list.AddOnce(DisplayName(box));
        if (!list.empty()) return QStringLiteral("Ошибочные IP/MAC адреса:\n\n") + list.text();
    }
    // 6. Ports and PINs.
    {
        NameList list;
        for (QLineEdit* box : ethernet)
            if (isPort(box) && (Number(box, 70000) > 65535 || Number(box, 4999) < 5000)) list.AddOnce(DisplayName(box));
        for (QLineEdit* box : gsm) {
            const bool port = box == d.Port1GsmEdit || box == d.Port2GsmEdit;
            const bool pin = box == d.Pin1Edit || box == d.Pin2Edit;
            if (!(port || pin) || !SwitchedOn(box)) continue;
            if (box->text().size() < 4 || Number(box, 70000) > 65535 || (port && Number(box, 4999) < 5000))
                list.AddOnce(DisplayName(box));
        }
        if (!list.empty())
            return kWrongData + list.text() +
                   QStringLiteral("\n\n*Номера портов должны быть от 5000 до 65535\n*PIN-коды должны быть 4х-значные");
    }
    // 7. Device code: one range per exchange tab of the monitoring console.
    if (!CodeInRange(Number(d.CodeUoo, -1))) return kWrongData + QStringLiteral("Код УО\n") + kCodeRanges;
    // 8. Backup-channel registration interval.
    {
        const std::int32_t v = Number(d.RCControl, 0);
        if (v < 10 || v > 255)
            return QStringLiteral(
                "Неверный интервал контроля резервного канала\nЗначение должно быть от 10 до 255 минут");
    }
    // 9. Duplicate code among the other cards in use.
    const auto code = static_cast<std::uint32_t>(Number(d.CodeUoo, 10000));
    for (int slot = 0; slot < kCardSlots; ++slot) {
        const SettingsEntry_v20& other = db_->cards[slot];
        if (slot != selectedSlot_ && IsSlotInUse(other) && other.KodUoo == code)
            return QStringLiteral("Такой код УО уже есть в базе");
    }
    // 10. MAC entered.
    std::uint8_t mac[6] = {0, 0, 0, 0, 0, 0};
    bool anyMac = false;
    for (int i = 1; i < 6; ++i) {
        const std::int32_t v = HexNumber(c_->Mac[i], 0);
        anyMac = anyMac || v != 0;
        mac[i] = static_cast<std::uint8_t>(v);
    }
    if (!anyMac) return QStringLiteral("MAC адрес не введен");
    // 11. Duplicate MAC.
    for (int slot = 0; slot < kCardSlots; ++slot) {
        const SettingsEntry_v20& other = db_->cards[slot];
        if (slot != selectedSlot_ && IsSlotInUse(other) && std::equal(mac, mac + 6, other.Mac))
            return QStringLiteral("Такой MAC-адрес уже есть в базе. Измените MAC-адрес.");
    }
    // 12. Reserved octet values, compared as texts.
    {
        const std::array<const OctetBoxes*, 8> addresses = {&c_->GateIP1, &c_->GateIP2, &c_->Mask,   &c_->IPLoc,
                                                            &c_->IPRem1,  &c_->IPRem2,  &c_->Ip1Gsm, &c_->Ip2Gsm};
        NameList list;
        auto zeroOr255 = [](const QString& t) { return t == QLatin1String("0") || t == QLatin1String("255"); };
        for (const OctetBoxes* boxes : addresses) {
            const QString text = (*boxes)[0]->text();
            const bool wrong = boxes == &c_->Mask ? text == QLatin1String("0") : zeroOr255(text);
            if (wrong) list.AddOnce(DisplayName((*boxes)[0]));
        }
        for (const OctetBoxes* boxes : addresses) {
            if (boxes == &c_->Ip1Gsm && !d.UseSim1->isChecked()) continue;
            if (boxes == &c_->Ip2Gsm && !d.UseSim2->isChecked()) continue;
            const QString text = (*boxes)[3]->text();
            const bool wrong = boxes == &c_->Mask ? text == QLatin1String("255") : zeroOr255(text);
            if (wrong) list.AddOnce(DisplayName((*boxes)[3]));
        }
        if (!list.empty()) return QStringLiteral("Неверно введены IP адреса :\n\n") + list.text();
    }
    // 13. Return-to-main-channel intervals.
    {
        auto wrong = [](const QCheckBox* tick, const QLineEdit* box) {
            if (!tick->isChecked()) return false;
            const std::int32_t v = Number(box, -1);
            return v < 25 || v > 60;
        };
        if (wrong(d.UseEthPriority, d.timeEthEdit) || wrong(d.UseGsmPriority, d.timeGsmEdit))
            return QStringLiteral(
                "Неверно введены интервалы перехода на основной канал. Допустимы значения от 25 до 60 "
                "минут.");
    }
    // 14. GSM login and password of the SIM cards in use.
    {
        NameList list;
        if (d.UseSim1->isChecked()) {
            if (d.LoginGsm1Edit->text().isEmpty()) list.Add(QStringLiteral("Логин 1"));
            if (d.PassGsm1Edit->text().isEmpty()) list.Add(QStringLiteral("Пароль 1"));
        }
        if (d.UseSim2->isChecked()) {
            if (d.LoginGsm2Edit->text().isEmpty()) list.Add(QStringLiteral("Логин 2"));
            if (d.PassGsm2Edit->text().isEmpty()) list.Add(QStringLiteral("Пароль 2"));
        }
        if (!list.empty())
            return kMissingFields + list.text() + QLatin1Char('\n') +
                   QStringLiteral(
                       "Если провайдер не требует ввода \"Логина\" и \"Пароля\", то введите любое слово "
                       "латинскими буквами или любую цифру, например 1");
    }
    // 15. Balance SMS phones: empty, or eleven characters starting with 8.
    if (d.balEnable->isChecked()) {
        NameList list;
        for (QLineEdit* phone : {d.balPhoneSim1, d.balPhoneSim2}) {
            const QString text = phone->text();
            if (!text.isEmpty() && !(text.size() == 11 && text.startsWith(QLatin1Char('8'))))
                list.Add(DisplayName(phone));
        }
        if (!list.empty())
            return QStringLiteral("Неверные данные в полях:\n\n") + list.text() + QLatin1Char('\n') +
                   QStringLiteral(
                       "Все используемые номера телефонов должны содержать 11 цифр и начинаться с 8. Чтобы "
                       "НЕ ИСПОЛЬЗОВАТЬ Телефон РК для дозвона тревог - оставьте поле пустым.");
    }
    // 16. Delayed loops need firmware 43.33.
    if (d.VersionCombo->currentIndex() == 0 &&
        std::any_of(c_->Cord.begin(), c_->Cord.end(), [](QComboBox* c) { return c->currentIndex() > kControlLoop; }))
        return QStringLiteral("Шлейфы с задержкой на вход доступны только для УОО версии 43.33 и старше");
    // 17. Entrance delay.
    if (SwitchedOn(d.timePassEdit)) {
        const std::int32_t v = Number(d.timePassEdit, -1);
        if (v < 0 || v > 120) return QStringLiteral("Задержка входного шлейфа должна бьть в интервале 0-120 сек.");
    }
    return QString();
}
