// Texts of the programming and reading runs, shared by the window and the CLI.
// UTF-8.
#pragma once

#include <string>

// Failure reasons.
inline constexpr const char* kReasonNoCable = "Кабель FTDI не найден.";
inline constexpr const char* kReasonSeveralCables =
    "Подключено более одного кабеля FTDI\n\nПрограммирование возможно только через один "
    "подключенный кабель";
inline constexpr const char* kReasonDriverFailure =
    "Драйвер FTDI не отвечает.\nПроверьте наличие драйвера и перезапустите программу.";
inline constexpr const char* kReasonCableError = "Ошибка при обращении к устройству FTDI.";
inline constexpr const char* kReasonProgDeviceError = "УОО вернул ошибку при программировании";
inline constexpr const char* kReasonReadDeviceError = "УОО вернул ошибку при считывании";
inline constexpr const char* kReasonBadData = "Получены неверные данные от УОО.";
// A limited request (the programming line) that the device left unanswered.
inline constexpr const char* kReasonNoAnswer = "УОО не отвечает.";
// A card whose firmware generation is neither 1 nor 2 has no device image.
inline constexpr const char* kReasonUnknownVersion =
    "В карточке не указана версия прошивки УОО.\nВыберите версию и сохраните карточку.";

// Captions of the device messages.
inline constexpr const char* kCaptionAttention = "Внимание";
inline constexpr const char* kCaptionCompleted = "Операция завершена";
inline constexpr const char* kCaptionNotCompleted = "Операция не завершена";

inline constexpr const char* kProgSucceededText =
    "Программирование произведено успешно!\n\nВыключите УОО и снимите перемычку "
    "программирования.\nНа ПЦН удалите и снова поставьте УОО на обслуживание!";
inline constexpr const char* kProgStoppedText =
    "Программирование ОСТАНОВЛЕНО! УОО 9KT остался не запрограммированным.\n\nПроверьте, что "
    "перемычка программирования установлена,а 1-й вывод кабеля FTDI соответствует 1-му "
    "контакту на плате УОО 9KT. Передерните питание УОО и повторите попытку программирования.";
inline constexpr const char* kReadStoppedText = "Считывание ОСТАНОВЛЕНО!";
inline constexpr const char* kEmptySlotText =
    "Текущая запись НЕ СОДЕРЖИТ ДАННЫХ!\nВыберите запись с данными или создайте новую";

// The failure messages around a reason.
std::string ProgFailedText(const std::string& reason);
std::string ReadFailedText(const std::string& reason);
