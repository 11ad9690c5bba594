/*
 * Turns a list of devices into simulator options and writes the image files such a list can name.
 * StartSimSequence puts one "--device" pair per entry, in order, between the fixed timing options
 * and the caller's own.
 */
#include "support/sim_sequence.h"

#include <cstdint>
#include <fstream>
#include <random>

#include "device/device_image.h"

std::unique_ptr<SimProcess> StartSimSequence(const std::string& program, const std::vector<std::string>& devices,
                                             const std::vector<std::string>& more) {
    std::vector<std::string> options = {"--no-pacing", "--stay", "3500", "--away", "700"};
    for (const std::string& device : devices) {
        options.push_back("--device");
        options.push_back(device);
    }
    options.insert(options.end(), more.begin(), more.end());
    return std::make_unique<SimProcess>(program, options);
}

std::vector<std::string> BlankDevices(int count) {
    return std::vector<std::string>(static_cast<std::size_t>(count), "blank");
}

std::string WriteDeviceImageOf(const SettingsEntry_v20& card, const std::string& path) {
    // The fixed seed gives the same random bytes in each run.
    std::mt19937 random(7);
    std::uint8_t image[kImageLengthGen2];
    std::uint16_t crc = 0;
    const int length = BuildDeviceImage(&card, image, &crc, 2, random);
    // Only the built length is written, and the temporary stream closes here, so the file is
    // complete before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image), length);
    return path;
}
