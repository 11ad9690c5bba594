// Files of cards as operators bring them in, for the apply tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/card/card.h"

// The template card of a company: RealisticCard's settings without code, PINs and MAC.
SettingsEntry_v20 CompanyTemplate();

// One CSV line per new card (UTF-8, ";", CR LF), after the header
// "KodUoo;NCard;Object;Address;UseSim;Pin1;Pin2;SIM1_ID;SIM2_ID": the
// fields that differ from card to card, everything else from CompanyTemplate.
// Codes `firstCode`, `firstCode` + 1, …; all pass the save tests.
std::vector<std::string> NewCardLines(int count, std::uint32_t firstCode);
// The same for these codes.
std::vector<std::string> NewCardLines(const std::vector<std::uint32_t>& codes);
// `count` codes the monitoring console takes, in ascending order, each exchange tab filled in turn.
std::vector<std::uint32_t> ConsoleCodes(int count);
std::string NewCardsCsv(const std::vector<std::string>& lines);
