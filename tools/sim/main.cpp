// uoo9kt-sim: a device on a pseudo-terminal, or a sequence of devices that
// come and go. Prints the terminal path on the first line, then one line per
// event; a device keeps the last image programmed for the next read.
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "db/card/card.h"
#include "device/device_image.h"
#include "device_sequence.h"
#include "pseudo_terminal.h"
#include "sim_device.h"
#include "sim_options.h"
#include "version.h"

namespace {

// One byte on a 19200-baud 8N1 line: start bit, eight data bits, stop bit.
constexpr std::chrono::nanoseconds kByteTime{10 * 1'000'000'000LL / 19200};

std::vector<std::uint8_t> DefaultImage() {
    SettingsEntry_v20 card = EmptyCard();
    card.KodUoo = 1;
    card.Version = 2;
    card.UseSim = 3;
    std::mt19937 random(9);
    std::uint8_t image[kImageLengthGen2];
    std::uint16_t crc = 0;
    const int length = BuildDeviceImage(&card, image, &crc, 2, random);
    return {image, image + length};
}

// A device new from the factory: an empty card's image, with random bytes of
// its own so two such devices can be told apart.
std::vector<std::uint8_t> BlankImage(unsigned number) {
    SettingsEntry_v20 card = EmptyCard();
    card.Version = 2;
    std::mt19937 random(number);
    std::uint8_t image[kImageLengthGen2];
    std::uint16_t crc = 0;
    const int length = BuildDeviceImage(&card, image, &crc, 2, random);
    return {image, image + length};
}

std::vector<std::uint8_t> LoadImage(const std::string& name) {
    std::ifstream file(name, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open image file " + name);
    std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(file), {}};
    if (file.bad() || image.empty() || image.size() > 4096) {
        throw std::runtime_error("cannot read image file " + name);
    }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const SimCommandLine line = ParseSimCommandLine(std::vector<std::string>(argv + 1, argv + argc));
        if (line.help) {
            std::cout << SimUsage();
            return 0;
        }
        if (line.version) {
            std::cout << "uoo9kt-sim " UOO9KT_VERSION "\n";
            return 0;
        }
        const SimOptions& options = line.options;
        std::vector<std::vector<std::uint8_t>> images;
        for (const std::string& spec : options.devices)
            images.push_back(spec == "blank" ? BlankImage(static_cast<unsigned>(images.size() + 1)) : LoadImage(spec));
        if (images.empty()) images.push_back(options.imageFile ? LoadImage(*options.imageFile) : DefaultImage());
        const PseudoTerminal pty = OpenPseudoTerminal();
        std::cout << pty.path << std::endl;

        // How the bytes of one reply reach the line: whole after their wire
        // time, one at a time at wire pace (an adapter handing over each byte
        // as it comes), or in two parts some milliseconds apart (an FTDI cable
        // at its default latency).
        const auto writePiece = [&](const std::uint8_t* bytes, std::size_t count) {
            if (options.oneByte) {
                for (std::size_t i = 0; i < count; ++i) {
                    std::this_thread::sleep_for(kByteTime);
                    if (!WriteAll(pty.master, bytes + i, 1)) throw std::runtime_error("write failed");
                }
                return;
            }
            // The far end has the bytes only once the last of them crossed the wire.
            if (options.pacing) std::this_thread::sleep_for(kByteTime * count);
            if (!WriteAll(pty.master, bytes, count)) throw std::runtime_error("write failed");
        };
        DeviceSequence device(
            options, std::move(images),
            [&](const std::uint8_t* bytes, std::size_t count) {
                const std::size_t split = static_cast<std::size_t>(options.splitAt);
                if (split == 0 || count <= split) {
                    writePiece(bytes, count);
                    return;
                }
                writePiece(bytes, split);
                std::this_thread::sleep_for(std::chrono::milliseconds(options.splitGapMs));
                writePiece(bytes + split, count - split);
            },
            std::cout);

        std::uint8_t buffer[4096];
        while (!device.HungUp()) {
            pollfd p{pty.master, POLLIN, 0};
            if (poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
                const ssize_t n = read(pty.master, buffer, sizeof buffer);
                if (n > 0) {
                    // The bytes took their time on the wire before the device saw them.
                    if (options.pacing) std::this_thread::sleep_for(kByteTime * n);
                    device.Receive(buffer, static_cast<std::size_t>(n));
                }
            }
            device.Tick(DeviceSequence::Clock::now());
        }
        // The cable pulled out: the program's end of the terminal hangs up.
        close(pty.master);
        close(pty.slave);
        return 0;
    } catch (const SimUsageError& e) {
        std::cerr << "uoo9kt-sim: " << e.text << "\nСправка: uoo9kt-sim --help\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "uoo9kt-sim: " << e.what() << '\n';
        return 1;
    }
}
