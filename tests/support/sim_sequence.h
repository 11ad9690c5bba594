// The simulator as a line of devices, one after another: each "blank" or an
// image file a device holds, each staying a while and then going away.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "db/card/card.h"
#include "support/sim_process.h"

// `program` with the devices in turn, without pacing, each staying 3.5 s after
// its first request and the next coming 0.7 s after it left. No hand swaps two
// devices faster, and a read looks for its answer half a second after its
// "READ": the word that follows that answer never reaches the next device,
// whose first word must be a request (the simulator's violations). `more`
// options after them.
std::unique_ptr<SimProcess> StartSimSequence(const std::string& program, const std::vector<std::string>& devices,
                                             const std::vector<std::string>& more = {});

// `count` blank devices.
std::vector<std::string> BlankDevices(int count);

// Writes to `path` the image a device holds once `card` was written into it
// (generation 2) and returns `path`.
std::string WriteDeviceImageOf(const SettingsEntry_v20& card, const std::string& path);
