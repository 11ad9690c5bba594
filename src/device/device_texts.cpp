/*
 * Frames a failure reason with a fixed heading and a trailing blank line, inserting it unchanged.
 */
#include "device/device_texts.h"

std::string ProgFailedText(const std::string& reason) {
    return "Программирование НЕ проведено!\n\nПричина:\n" + reason + "\n\n";
}

std::string ReadFailedText(const std::string& reason) {
    return "СЧИТЫВАНИЕ НЕ ПРОИЗВЕДЕНО\n\nПричина:\n" + reason + "\n\n";
}
