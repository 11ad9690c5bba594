// Programming and reading runs over a pseudo-terminal against uoo9kt-sim,
// through the production serial backend, for the tests that drive them.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "device/device_image.h"
#include "device/device_runs.h"
#include "device/serial_cable_driver.h"
#include "support/sim_process.h"
#include "support/test_cards.h"

// Calls the link's Stop from another thread once the simulator has printed `line`.
class StopWhen {
public:
    // The thread keeps references to `sim` and `link`, so both must outlive this object; `line` is
    // copied into it.
    StopWhen(SimProcess& sim, FTDI_Controller& link, std::string line, int times = 1)
        : thread_([&sim, &link, line, times] {
              sim.WaitFor(line, times);
              link.Stop();
          }) {}
    // Waits until WaitFor has returned and Stop has been called, so the thread cannot touch a link
    // that is gone.
    ~StopWhen() { thread_.join(); }

private:
    std::thread thread_;
};

inline ProgOutcome Program(SimProcess& sim, const SettingsEntry_v20& card, unsigned seed,
                           const char* stopAfter = nullptr, int times = 1) {
    SerialCableDriver driver(sim.Path());
    FTDI_Controller link(driver);
    std::mt19937 random(seed);
    ProgOutcome outcome;
    // Declared after `driver` and `link`, so it is destroyed, and its thread joined, before either
    // of them.
    std::optional<StopWhen> stopper;
    // Has to start before the run, which keeps this thread busy until it ends.
    if (stopAfter != nullptr) stopper.emplace(sim, link, stopAfter, times);
    ExecuteProgramming(link, card, random, outcome);
    EXPECT_EQ(sim.Violations(), std::vector<std::string>{});
    return outcome;
}

inline ReadOutcome Read(SimProcess& sim, const char* stopAfter = nullptr) {
    SerialCableDriver driver(sim.Path());
    FTDI_ReadCtrl link(driver);
    ReadOutcome outcome;
    // A non-zero filling lets a test tell bytes the run never wrote from zeros it stored.
    outcome.ReadBack.fill(0xAA);
    std::optional<StopWhen> stopper;
    if (stopAfter != nullptr) stopper.emplace(sim, link, stopAfter);
    ExecuteReading(link, outcome);
    EXPECT_EQ(sim.Violations(), std::vector<std::string>{});
    return outcome;
}

// Seeds a fresh generator just as Program does, so the same card and seed repeat the image's
// random content.
inline std::vector<std::uint8_t> ExpectedImage(const SettingsEntry_v20& card, unsigned seed) {
    std::mt19937 random(seed);
    std::uint8_t image[kImageLengthGen2];
    std::uint16_t crc = 0;
    const int length = BuildDeviceImage(&card, image, &crc, card.Version, random);
    // Only the `length` bytes that were built are returned, as a generation 1 image may not fill
    // the buffer.
    return {image, image + length};
}
