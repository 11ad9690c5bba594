/*
 * Cuts a dotted text into four boxes, working from its last dot backwards.
 */
#include "db/form/gsm_address.h"

std::array<std::string, 4> SplitGsmAddressText(std::string_view text) {
    std::array<std::string, 4> boxes;
    std::string_view rest = text;
    // "10.5" gives 10, 10, 10, 5; of "1.2.3.4.5" the leading 1 is dropped.
    for (int box = 3; box >= 0; --box) {
        const std::size_t dot = rest.rfind('.');
        boxes[box] = std::string(dot == std::string_view::npos ? rest : rest.substr(dot + 1));
        if (dot != std::string_view::npos) rest = rest.substr(0, dot);
    }
    return boxes;
}
