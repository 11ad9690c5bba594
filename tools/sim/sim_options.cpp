#include "sim_options.h"

#include <cstring>
#include <stdexcept>
#include <utility>

const char* const kSimUsage =
    "usage: uoo9kt-sim [--no-pacing] [--ready-next] [--ready-gap MS] [--image FILE]\n"
    "                  [--fault MODE[:N]]\n"
    "  Prints the pseudo-terminal path on the first line, then one line per event.\n"
    "  MODE: announce-error, never-ready, transfer-error:N, silent:N, bad-checksum:N,\n"
    "        damaged-byte, short-image, oversize, glued-end\n";

namespace {

const std::pair<const char*, SimFault> kFaults[] = {
    {"announce-error", SimFault::AnnounceError}, {"never-ready", SimFault::NeverReady},
    {"transfer-error", SimFault::TransferError}, {"silent", SimFault::Silent},
    {"bad-checksum", SimFault::BadChecksum},     {"damaged-byte", SimFault::DamagedByte},
    {"short-image", SimFault::ShortImage},       {"oversize", SimFault::Oversize},
    {"glued-end", SimFault::GluedEnd},
};

int ParseCount(const std::string& text) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos) {
        throw std::runtime_error(std::string("not a number: ") + text + "\n" + kSimUsage);
    }
    return std::stoi(text);
}

void ParseFault(const std::string& text, SimOptions& options) {
    const std::size_t colon = text.find(':');
    const std::string name = text.substr(0, colon);
    for (const auto& [faultName, fault] : kFaults) {
        if (name != faultName) continue;
        options.fault = fault;
        if (colon != std::string::npos) options.faultFrame = ParseCount(text.substr(colon + 1));
        return;
    }
    throw std::runtime_error("unknown fault " + text + "\n" + kSimUsage);
}

}  // namespace

SimOptions ParseSimOptions(int argc, char** argv) {
    SimOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(word + " needs a value\n" + kSimUsage);
            return argv[++i];
        };
        if (word == "--no-pacing") options.pacing = false;
        else if (word == "--ready-next") options.readyNext = true;
        else if (word == "--ready-gap") options.readyGapMs = ParseCount(value());
        else if (word == "--image") options.imageFile = value();
        else if (word == "--fault") ParseFault(value(), options);
        else throw std::runtime_error("unknown option " + word + "\n" + kSimUsage);
    }
    return options;
}
