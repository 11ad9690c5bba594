// uoo9kt-cli program and read against uoo9kt-sim.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "db/storage/card_file.h"
#include "device/device_image.h"
#include "device/device_texts.h"
#include "device/serial_port_list.h"
#include "support/run_process.h"
#include "support/sim_process.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

// The callback gets the pid of the running CLI. Tests use it to send a signal or to start a second
// command while the first is still at work.
ProcessResult RunCli(const std::vector<std::string>& args, const std::function<void(pid_t)>& whileRunning = {}) {
    return RunProcess(UOO9KT_CLI_PATH, args, whileRunning);
}

// Read in binary so that the bytes compare exactly. A file that cannot be opened gives an empty
// string, so tests that index into the result check its size first.
std::string FileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Gives each test its own directory and a database holding one card, code 777 in slot 3. Tests run
// the real CLI on that file and then look at the exit status, the output, the simulator's log and
// the file itself.
class CliDevice : public testing::Test {
protected:
    void SetUp() override {
        // The pid and the test's name keep test programs running side by side out of each other's
        // files.
        dir_ = fs::path(testing::TempDir()) / ("uoo9kt_cli_device_" + std::to_string(getpid()) + "_" +
                                               testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        db_ = dir_ / "ProgInfo_20.9KT";

        card_ = PatternCard(3, 31);
        SetCardText(card_.Pin1, "1111");
        SetCardText(card_.Pin2, "2222");
        SetCardText(card_.APN1, "internet");
        // A loop value of 5 survives only in the generation 2 layout, which Version 2 selects
        // below.
        card_.Cord[0] = 5;
        card_.KodUoo = 777;
        // One SIM and no balance check make the image differ from the card: the builder clears the
        // first byte of Pin2 and the balance texts. The read test expects just that.
        card_.UseSim = 1;
        card_.BalEnable = 0;
        card_.Version = 2;
        card_.EditDate = 45000.5;
        // Two different IDs, so a test can see the current one move to PrevProgID when a new one
        // is stamped.
        card_.ProgID = 0x1111;
        card_.PrevProgID = 0x2222;
        auto table = std::make_unique<CardTable>();
        (*table)[3] = card_;
        // A fatal failure here keeps the test body from running on a database that was not
        // written.
        ASSERT_TRUE(SaveCardFile(db_, table->data(), kCardSlots, EmptyCard(), {}));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Reads the file afresh, so the result shows what the CLI saved and not the fixture's own
    // card_. The template card is loaded because LoadCardFile asks for a place to put it, and is
    // then dropped.
    SettingsEntry_v20 LoadSlot3() {
        auto table = std::make_unique<CardTable>();
        SettingsEntry_v20 templ{};
        EXPECT_TRUE(LoadCardFile(db_, table->data(), kCardSlots, templ));
        return (*table)[3];
    }

    fs::path dir_;
    fs::path db_;
    SettingsEntry_v20 card_{};
};

TEST_F(CliDevice, ProgramThenReadGivesBackTheSettingsWritten) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing"});
    const ProcessResult program = RunCli({"--db", db_.string(), "program", "777", "--port", sim.Path()});
    ASSERT_EQ(program.status, 0) << program.err;
    // Four capital hex digits and a line feed: five characters, the first that is not a digit
    // being at index 4.
    ASSERT_EQ(program.out.size(), 5u) << program.out;
    EXPECT_EQ(program.out.find_first_not_of("0123456789ABCDEF"), 4u);
    const auto id = static_cast<std::uint16_t>(std::stoul(program.out, nullptr, 16));
    // The simulator reports the image it took with its ID, so what the CLI printed is tied to what
    // went over the port.
    EXPECT_EQ(sim.Count("image 358 ok " + program.out.substr(0, 4)), 1);

    // Packed fields are copied out before the checks take references to them.
    const SettingsEntry_v20 stamped = LoadSlot3();
    EXPECT_EQ(std::uint16_t{stamped.ProgID}, id);
    // The ID the card had before the run moves here; EditDate must stay, as programming is not an
    // edit.
    EXPECT_EQ(std::uint16_t{stamped.PrevProgID}, 0x1111);
    EXPECT_GT(double{stamped.ProgDate}, 45000.0);
    EXPECT_EQ(double{stamped.EditDate}, 45000.5);

    const fs::path out = dir_ / "block.bin";
    const ProcessResult read = RunCli({"read", "--port", sim.Path(), "--out", out.string(), "--json"});
    ASSERT_EQ(read.status, 0) << read.err;
    const std::string block = FileBytes(out);
    ASSERT_EQ(block.size(), kSettingsSize);
    // Built from the card as saved, then changed in the two places where the builder blanks data.
    SettingsEntry_v20 expected = card_;
    expected.Pin2[0] = 0;                      // SIM 2 not in use
    std::memset(expected.BalCodeSim1, 0, 48);  // balance check off
    EXPECT_EQ(std::memcmp(block.data(), &expected, kDeviceSettingsSize), 0);
    // The ID is the image's CRC, low byte first: for FCD6, byte 356 is D6 and byte 357 is FC.
    EXPECT_EQ(static_cast<std::uint8_t>(block[356]) | static_cast<std::uint8_t>(block[357]) << 8, id);
    EXPECT_NE(read.out.find("\"APN1\": \"internet\""), std::string::npos) << read.out;
    EXPECT_NE(read.out.find("\"Generation\": 2"), std::string::npos) << read.out;
}

TEST_F(CliDevice, FailuresPrintTheWindowsMessageAndLeaveTheDatabase) {
    // Compared at the end, after all the failing runs, so a change made by one of them would show.
    const std::string before = FileBytes(db_);
    {
        SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "announce-error"});
        const ProcessResult program = RunCli({"--db", db_.string(), "program", "777", "--port", sim.Path()});
        EXPECT_EQ(program.status, 1);
        EXPECT_NE(program.err.find(ProgFailedText(kReasonProgDeviceError)), std::string::npos) << program.err;
        const ProcessResult read = RunCli({"read", "--port", sim.Path()});
        EXPECT_EQ(read.status, 1);
        EXPECT_NE(read.err.find(ReadFailedText(kReasonReadDeviceError)), std::string::npos) << read.err;
    }
    // Lies in the test's own fresh directory, where nothing creates it.
    const std::string missing = (dir_ / "no-such-tty").string();
    const ProcessResult noCable = RunCli({"--db", db_.string(), "program", "777", "--port", missing});
    EXPECT_EQ(noCable.status, 1);
    // The specified reason first, then the port and the cause.
    EXPECT_NE(noCable.err.find(ProgFailedText(std::string(kReasonNoCable) + "\nПорт " + missing + " не существует.")),
              std::string::npos)
        << noCable.err;
    // No card has code 778, so the command must fail whatever the port is.
    const ProcessResult noCard = RunCli({"--db", db_.string(), "program", "778", "--port", "/dev/null"});
    EXPECT_EQ(noCard.status, 1);
    EXPECT_EQ(FileBytes(db_), before);
}

TEST_F(CliDevice, ACablePulledOutIsACableErrorAndLeavesTheDatabase) {
    const std::string before = FileBytes(db_);
    // The line is dropped at two different points of the run, and both must give the same cable
    // error.
    for (const char* frame : {"0", "4"}) {
        SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", std::string("hang-up:") + frame});
        const ProcessResult program = RunCli({"--db", db_.string(), "program", "777", "--port", sim.Path()});
        EXPECT_EQ(program.status, 1);
        EXPECT_NE(program.err.find(kReasonCableError), std::string::npos) << program.err;
    }
    EXPECT_EQ(FileBytes(db_), before);
}

TEST_F(CliDevice, CtrlCStopsTheRunAndLeavesTheDatabase) {
    const std::string before = FileBytes(db_);
    // The simulator stops answering partway through, which leaves the CLI waiting when the signal
    // comes.
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "silent:4"});
    const ProcessResult program =
        RunCli({"--db", db_.string(), "program", "777", "--port", sim.Path()}, [&](pid_t pid) {
            // Without this wait the signal could reach the CLI before the transfer had begun, and
            // the test would show nothing about stopping a run.
            sim.WaitFor("silent");
            kill(pid, SIGINT);
        });
    EXPECT_EQ(program.status, 1);
    EXPECT_NE(program.err.find(kProgStoppedText), std::string::npos) << program.err;
    // A stop asked for by the operator is not a failure, so the message carries no reason
    // ("Причина").
    EXPECT_EQ(program.err.find("Причина"), std::string::npos);
    EXPECT_TRUE(sim.WaitFor("silent"));
    // Nothing may follow this line in the simulator's log: after the stop the CLI sends the device
    // nothing that it would record.
    EXPECT_EQ(sim.Lines().back(), "silent");
    EXPECT_EQ(FileBytes(db_), before);

    SimProcess reader(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "never-ready"});
    const ProcessResult read = RunCli({"read", "--port", reader.Path()}, [&](pid_t pid) {
        // Here the read request itself shows that the CLI is waiting on the device.
        reader.WaitFor("rx READ");
        kill(pid, SIGINT);
    });
    EXPECT_EQ(read.status, 1);
    EXPECT_NE(read.err.find(kReadStoppedText), std::string::npos) << read.err;
}

TEST_F(CliDevice, TimeoutStopsARunTheDeviceNeverAnswers) {
    const std::string before = FileBytes(db_);
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "never-ready"});
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult program =
        RunCli({"--db", db_.string(), "program", "777", "--port", sim.Path(), "--timeout", "1"});
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(program.status, 1);
    EXPECT_NE(program.err.find(kProgStoppedText), std::string::npos) << program.err;
    EXPECT_NE(program.err.find("Прибор не ответил за отведённое время (--timeout 1 с)."), std::string::npos)
        << program.err;
    // The lower bound shows that the CLI waited the full second. The upper one leaves room for
    // starting the process but still catches a limit that is not kept.
    EXPECT_GE(took, std::chrono::seconds(1));
    EXPECT_LT(took, std::chrono::seconds(5));
    EXPECT_EQ(FileBytes(db_), before);

    SimProcess reader(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "never-ready"});
    const ProcessResult read = RunCli({"read", "--port", reader.Path(), "--timeout", "1"});
    EXPECT_EQ(read.status, 1);
    EXPECT_NE(read.err.find("Прибор не ответил"), std::string::npos) << read.err;

    // A value that is not a number is an error in the command line, status 2, as against 1 for a
    // run that failed.
    const ProcessResult bad = RunCli({"read", "--port", reader.Path(), "--timeout", "soon"});
    EXPECT_EQ(bad.status, 2);
}

// A second program on the port the first one holds is told so in Russian.
TEST_F(CliDevice, APortAnotherRunHoldsIsBusy) {
    // The gap stretches the first run so that the second one starts and ends while the port is
    // still held.
    SimProcess sim(UOO9KT_SIM_PATH, {"--ready-gap", "1500"});
    ProcessResult second;
    const ProcessResult first = RunCli({"--db", db_.string(), "program", "777", "--port", sim.Path()}, [&](pid_t) {
        // Once the simulator has seen the write request, the first run surely has the port open. A
        // failed ASSERT leaves just the lambda, so the checks after the outer call still run.
        ASSERT_TRUE(sim.WaitFor("rx WRITE"));
        second = RunCli({"read", "--port", sim.Path()});
    });
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.err.find("Порт " + sim.Path() + " занят другой программой."), std::string::npos) << second.err;
    // The system's own English error text must not reach the operator.
    EXPECT_EQ(second.err.find("Permission"), std::string::npos) << second.err;
}

// --timeout 0 is no limit: a device that takes its time is programmed.
TEST_F(CliDevice, TimeoutZeroSetsNoLimit) {
    // The same gap as in the busy port test, so the device keeps the CLI waiting before it takes
    // the image.
    SimProcess sim(UOO9KT_SIM_PATH, {"--ready-gap", "1500"});
    const ProcessResult program =
        RunCli({"--db", db_.string(), "program", "777", "--port", sim.Path(), "--timeout", "0"});
    ASSERT_EQ(program.status, 0) << program.err;
    EXPECT_EQ(sim.Count("image 358 ok " + program.out.substr(0, 4)), 1);
}

// Scripts get no progress line; the port used comes first on standard
// error; the trace holds every frame and only its owner may read it.
TEST_F(CliDevice, ProgramNamesItsPortAndWritesAPrivateTrace) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--ready-next"});
    const fs::path trace = dir_ / "trace.txt";
    const ProcessResult program =
        RunCli({"--db", db_.string(), "program", "777", "--port", sim.Path(), "--trace", trace.string()});
    ASSERT_EQ(program.status, 0) << program.err;
    // An exact comparison: a progress line or a warning on standard error would fail it.
    EXPECT_EQ(program.err, "Порт: " + sim.Path() + "\n");
    // Masked to the permission bits and compared whole, so read access for the group or others
    // fails the test.
    EXPECT_EQ(fs::status(trace).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const std::string text = FileBytes(trace);
    EXPECT_NE(text.find("= open " + sim.Path() + ": status 0"), std::string::npos) << text;
    EXPECT_NE(text.find("! Таймер задержки не задаётся"), std::string::npos) << text;
    // A data frame starts with 3A and its length in hex. 0x20 is 32 bytes, so 11 full frames carry
    // 352 bytes and the frame with length 06 the last 6 of the 358.
    std::size_t frames = 0;
    for (std::size_t at = text.find("> 3A 20 "); at != std::string::npos; at = text.find("> 3A 20 ", at + 1)) ++frames;
    EXPECT_EQ(frames, 11u);  // and one of 6 bytes, then the end frame
    EXPECT_NE(text.find("> 3A 06 "), std::string::npos);
    EXPECT_NE(text.find("> 3A 00 C6"), std::string::npos);
    EXPECT_NE(text.find("< 4F 4B  OK"), std::string::npos);
}

TEST_F(CliDevice, PortsWorksWithoutACable) {
    const ProcessResult ports = RunCli({"ports"});
    EXPECT_EQ(ports.status, 0) << ports.err;
    const std::vector<SerialPortEntry> listed = ListSerialPorts();
    // The checks below hold only on a machine with no such cable, so the test is skipped there;
    // the exit status has been checked by then.
    if (std::any_of(listed.begin(), listed.end(), [](const SerialPortEntry& p) { return p.ftdi; })) {
        GTEST_SKIP() << "an FTDI cable is attached";
    }
    EXPECT_NE(ports.out.find(kReasonNoCable), std::string::npos) << ports.out;
    // This mark points out the program's cable in the list, so it may not stand beside some other
    // port.
    EXPECT_EQ(ports.out.find("<- кабель программы"), std::string::npos);
}

// What a terminal shows for these bytes: a carriage return goes back to the
// line's start, ESC [ K erases to its end, a line feed starts the next line,
// and every other character (a UTF-8 sequence counts as one) takes one cell.
std::vector<std::u32string> Screen(const std::string& bytes) {
    std::vector<std::u32string> lines(1);
    std::size_t column = 0;
    // The loop has no step of its own: each branch moves i past the bytes it used, one, three or a
    // whole UTF-8 sequence.
    for (std::size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') {
            column = 0, ++i;
        } else if (c == '\n') {
            // The cursor keeps its column, so the new line is padded up to it. A terminal normally
            // turns the program's line feed into a carriage return and a line feed, which brings
            // the column to 0 first.
            lines.emplace_back(column, U' '), ++i;
        } else if (bytes.compare(i, 3, "\x1b[K") == 0) {
            // Without the test, resize would lengthen a short line with null characters instead of
            // cutting it.
            if (lines.back().size() > column) lines.back().resize(column);
            i += 3;
        } else {
            const int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            // The mask keeps the payload bits of the first byte: 0x1F, 0x0F or 0x07 for two, three
            // or four bytes. For D0 9F that gives 0x10, and the next line makes it 0x10 << 6 |
            // 0x1F, which is U+041F. A sequence cut off at the end of the input stops there.
            char32_t point = length == 1 ? c : c & (0x3F >> (length - 1));
            for (int k = 1; k < length && i + k < bytes.size(); ++k) point = point << 6 | (bytes[i + k] & 0x3F);
            std::u32string& line = lines.back();
            if (line.size() <= column) line.resize(column + 1, U' ');
            // Overwrites a single cell, so a shorter text written over a longer one without an
            // erase leaves the old tail in view, as on a real terminal.
            line[column++] = point;
            i += static_cast<std::size_t>(length);
        }
    }
    return lines;
}

// Decodes expected text with the same code as the screen, so both sides compare as code points.
// Screen gives at least one line, so front() holds for empty text too.
std::u32string Wide(const std::string& utf8) { return Screen(utf8).front(); }

// Runs the CLI with standard output and standard error on one terminal, as an
// operator sees it, and gives the lines of the screen and the exit status.
std::pair<std::vector<std::u32string>, int> OnTerminal(const std::vector<std::string>& args) {
    // The test keeps the master side and the child opens the slave by name. O_NOCTTY keeps either
    // from becoming a controlling terminal.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    // Copied at once, as ptsname returns a pointer to storage it may use again.
    const std::string slave = ptsname(master);
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
        dup2(fd, STDERR_FILENO);
        dup2(fd, STDOUT_FILENO);
        std::string program = UOO9KT_CLI_PATH;
        std::vector<std::string> words = {program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into the strings of words, which therefore must not change before
        // execv.
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only if execv fails. _exit ends the copy of the test program without running its
        // exit handlers or flushing its buffers a second time.
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    // Output is drained before waitpid, since a child blocked on a full terminal buffer would not
    // end while the parent waited for it. Ten seconds with no output also end the loop.
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) break;  // the terminal hangs up when the program ends
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and is given as -1, which matches no status a
    // test expects.
    return {Screen(shown), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// The whole line must match, so leftovers of a longer progress line after the text make it fail.
bool HasLine(const std::vector<std::u32string>& screen, const std::u32string& line) {
    return std::find(screen.begin(), screen.end(), line) != screen.end();
}

// For failure messages: one character for each cell, with a question mark for what is not ASCII.
std::string Shown(const std::vector<std::u32string>& screen) {
    std::string text;
    for (const std::u32string& line : screen) {
        for (const char32_t c : line) text += c < 0x80 ? static_cast<char>(c) : '?';
        text += '\n';
    }
    return text;
}

// On a terminal the run shows its phase and frames on one line rewritten in
// place, and ends it before anything else is printed: the new ID, or a
// failure's message, starts a line of its own.
TEST_F(CliDevice, ProgressLineEndsBeforeTheIdOrTheFailure) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--ready-next"});
    // The child inherits the environment through fork, and the fixed seed makes the ID known
    // beforehand.
    setenv("UOO9KT_RANDOM_SEED", "4", 1);
    const auto [screen, status] = OnTerminal({"--db", db_.string(), "program", "777", "--port", sim.Path()});
    // Cleared before the ASSERT, which would leave the function on failure and let the seed reach
    // later tests.
    unsetenv("UOO9KT_RANDOM_SEED");
    ASSERT_EQ(status, 0) << Shown(screen);
    // 358 bytes in frames of 32 make 11 full frames and one of 6, hence 12.
    EXPECT_TRUE(HasLine(screen, Wide("Программирование: кадр 12 из 12, 358 байт"))) << Shown(screen);
    EXPECT_TRUE(HasLine(screen, U"FCD6")) << Shown(screen);

    SimProcess failing(UOO9KT_SIM_PATH, {"--no-pacing", "--fault", "transfer-error:4"});
    const auto [failed, failedStatus] = OnTerminal({"--db", db_.string(), "program", "777", "--port", failing.Path()});
    EXPECT_EQ(failedStatus, 1);
    // The message must have the line to itself, which fails if the progress text was not ended
    // first.
    EXPECT_TRUE(HasLine(failed, Wide("Программирование НЕ проведено!"))) << Shown(failed);

    SimProcess reader(UOO9KT_SIM_PATH, {"--no-pacing"});
    const auto [read, readStatus] = OnTerminal({"read", "--port", reader.Path()});
    EXPECT_EQ(readStatus, 0);
    EXPECT_TRUE(HasLine(read, Wide("GateIP1: 0.0.0.0"))) << Shown(read);
}

// Waits until some process holds the writer's lock of `db`.
bool WaitForWriterLock(const fs::path& db) {
    const std::string lockFile = db.string() + ".lock";
    // Up to 500 tries 10 ms apart, about five seconds. The lock file may not exist at first, and a
    // failed open simply counts as one more try.
    for (int i = 0; i < 500; ++i) {
        const int fd = open(lockFile.c_str(), O_RDONLY);
        if (fd >= 0) {
            // A refusal of the non-blocking request means that another process has the lock. If
            // the probe gets the lock itself, close gives it back at once.
            const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
            close(fd);
            if (held) return true;
        }
        usleep(10000);
    }
    return false;
}

// A merge started while a programming run is under way is refused; the run's
// stamp and, merged afterwards, the colleague's card both end in the database.
TEST_F(CliDevice, MergeDuringProgramIsRefusedAndNothingIsLost) {
    auto table = std::make_unique<CardTable>();
    // The same settings under another code, so the merge has a card to add and not one to replace.
    SettingsEntry_v20 other = card_;
    other.KodUoo = 888;
    (*table)[0] = other;
    const fs::path colleague = dir_ / "colleague.9KT";
    ASSERT_TRUE(SaveCardFile(colleague, table->data(), 1, EmptyCard(), {}));

    SimProcess sim(UOO9KT_SIM_PATH, {"--ready-gap", "1500"});
    ProcessResult merge;
    const ProcessResult program = RunCli({"--db", db_.string(), "program", "777", "--port", sim.Path()}, [&](pid_t) {
        // The lock shows that the programming run has the database open, so the merge started next
        // must meet it.
        ASSERT_TRUE(WaitForWriterLock(db_));
        merge = RunCli({"--db", db_.string(), "merge", colleague.string()});
    });
    ASSERT_EQ(program.status, 0) << program.err;
    EXPECT_EQ(merge.status, 1);
    EXPECT_NE(merge.err.find(db_.string()), std::string::npos) << merge.err;
    EXPECT_NE(merge.err.find("уже открыта"), std::string::npos) << merge.err;

    // With the run over and the lock released, the same command now succeeds.
    const ProcessResult again = RunCli({"--db", db_.string(), "merge", colleague.string()});
    ASSERT_EQ(again.status, 0) << again.err;
    auto loaded = std::make_unique<CardTable>();
    SettingsEntry_v20 templ{};
    ASSERT_TRUE(LoadCardFile(db_, loaded->data(), kCardSlots, templ));
    // The merge leaves the cards in slots 0 and 1, so the programmed one is no longer in slot 3.
    // Its ProgID must still be the ID that the run printed.
    EXPECT_EQ(std::uint32_t{(*loaded)[0].KodUoo}, 777u);
    EXPECT_EQ(std::uint16_t{(*loaded)[0].ProgID}, static_cast<std::uint16_t>(std::stoul(program.out, nullptr, 16)));
    EXPECT_EQ(std::uint32_t{(*loaded)[1].KodUoo}, 888u);
}

TEST_F(CliDevice, ProgramRefusesADatabaseItCouldNotSaveBeforeTheRun) {
    // Readable but not writable: the card can be found, yet its stamp could not be saved.
    fs::permissions(db_, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string before = FileBytes(db_);
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing"});
    const ProcessResult program = RunCli({"--db", db_.string(), "program", "777", "--port", sim.Path()});
    EXPECT_EQ(program.status, 1);
    EXPECT_NE(program.err.find(kDiskWriteError), std::string::npos) << program.err;
    EXPECT_EQ(program.out, "");
    // The refusal has to come before the transfer. Otherwise the device would hold an ID that the
    // database does not know.
    EXPECT_EQ(sim.Count("image 358 ok"), 0);
    EXPECT_EQ(FileBytes(db_), before);
}

// The save fails after the device took the image: the operator learns the ID
// now in the device, and standard output, which scripts take for the card's
// ID, stays empty.
TEST_F(CliDevice, SaveFailingAfterTheRunNamesTheIdInTheDevice) {
    SimProcess sim(UOO9KT_SIM_PATH, {"--ready-gap", "1000"});
    const ProcessResult program = RunCli({"--db", db_.string(), "program", "777", "--port", sim.Path()}, [&](pid_t) {
        ASSERT_TRUE(sim.WaitFor("rx WRITE"));  // the save check lies behind
        // Taken away in the middle of the run, so the first check has passed and the failure comes
        // at the save.
        fs::permissions(db_, fs::perms::owner_read);
    });
    EXPECT_EQ(program.status, 1);
    EXPECT_EQ(program.out, "");
    const std::string said = "ID в приборе: ";
    const std::size_t at = program.err.find(said);
    ASSERT_NE(at, std::string::npos) << program.err;
    // The four digits after the label must be the ID with which the simulator took the image.
    EXPECT_EQ(sim.Count("image 358 ok " + program.err.substr(at + said.size(), 4)), 1) << program.err;
}

// With the seed fixed the new ID is known, and it holds letters: they print in capitals.
TEST_F(CliDevice, NewIdPrintsAsFourCapitalHexDigits) {
    setenv("UOO9KT_RANDOM_SEED", "4", 1);
    std::string ids[2];
    // Each run has a new simulator but the same database. The first run stamps the card and the
    // second still gives the same ID, so the stamp plays no part in it.
    for (std::string& id : ids) {
        SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing"});
        const ProcessResult program = RunCli({"--db", db_.string(), "program", "777", "--port", sim.Path()});
        ASSERT_EQ(program.status, 0) << program.err;
        id = program.out;
    }
    unsetenv("UOO9KT_RANDOM_SEED");
    EXPECT_EQ(ids[0], ids[1]);
    EXPECT_EQ(ids[0], "FCD6\n");
}

// A device programmed elsewhere, holding `card` in the layout of `generation`.
std::string DeviceImageFile(const fs::path& dir, const SettingsEntry_v20& card, int generation) {
    // Room for the longer layout; only the length that BuildDeviceImage returns, 353 or 358 bytes,
    // goes into the file.
    std::uint8_t image[kImageLengthGen2];
    std::uint16_t crc = 0;
    std::mt19937 random(3);
    const int length = BuildDeviceImage(&card, image, &crc, generation, random);
    const std::string path = (dir / "field.bin").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // a simulator is given its path. The name is fixed, so a second call for the same directory
    // replaces the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image), length);
    return path;
}

TEST_F(CliDevice, ReadNewCardAddsTheDeviceAsACardAndNeverReplacesOne) {
    const SettingsEntry_v20 field = RealisticCard(555, 0x55);
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--image", DeviceImageFile(dir_, field, 2)});
    const ProcessResult read =
        RunCli({"--db", db_.string(), "read", "--new-card", "Склад 5", "--port", sim.Path(), "--json"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_NE(read.out.find("\"KodUoo\": 555"), std::string::npos);
    // The fixture's card sits in slot 3, so the new one takes slot 0.
    EXPECT_NE(read.out.find("\"NewCardSlot\": 0}"), std::string::npos) << read.out;

    auto table = std::make_unique<CardTable>();
    SettingsEntry_v20 templ{};
    ASSERT_TRUE(LoadCardFile(db_, table->data(), kCardSlots, templ));
    const SettingsEntry_v20& card = (*table)[0];
    EXPECT_EQ(std::memcmp(&card, &field, kDeviceSettingsSize), 0);
    // The name comes in as UTF-8 and is stored in Windows-1251, one byte for each letter: D1 EA EB
    // E0 E4 is "Склад".
    EXPECT_EQ(CardText(card.NCard), "\xD1\xEA\xEB\xE0\xE4 5");
    EXPECT_EQ(card.Version, 2);
    EXPECT_EQ(card.UseSim, 3);
    EXPECT_EQ(card.BalEnable, 1);
    EXPECT_TRUE(IsSlotInUse(card));
    // The settings came from the device and this database has not programmed it, so there is no
    // programming date.
    EXPECT_EQ(double{card.ProgDate}, 0.0);
    EXPECT_EQ(std::memcmp(&(*table)[3], &card_, kCardSize), 0);
    // As a save in the window: the template card follows the card saved last.
    const SettingsEntry_v20 expectedTemplate = MakeTemplateCard(card);
    EXPECT_EQ(std::memcmp(&templ, &expectedTemplate, kCardSize), 0);

    // The same device again: its code has a card now.
    const std::string before = FileBytes(db_);
    SimProcess again(UOO9KT_SIM_PATH, {"--no-pacing", "--image", DeviceImageFile(dir_, field, 2)});
    // Another name but the same code: the code decides whether a card exists already.
    const ProcessResult twice = RunCli({"--db", db_.string(), "read", "--new-card", "N2", "--port", again.Path()});
    EXPECT_EQ(twice.status, 1);
    EXPECT_EQ(twice.err, "Порт: " + again.Path() +
                             "\nКарточка с кодом 555 уже есть в базе (слот 0); read --new-card не заменяет карточки\n");
    EXPECT_EQ(FileBytes(db_), before);
}

// The card stored is the one the window would store after showing it; where
// that differs from what the device holds, the command says so.
TEST_F(CliDevice, ReadNewCardStoresTheCardAsTheWindowWouldAndSaysWhereItDiffers) {
    SettingsEntry_v20 field = RealisticCard(556, 0x56);
    field.RCControl = 0;  // the window shows 120
    field.TimeGsm = 0;    // and 60
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--image", DeviceImageFile(dir_, field, 2)});
    const ProcessResult read = RunCli({"--db", db_.string(), "read", "--new-card", "N556", "--port", sim.Path()});
    ASSERT_EQ(read.status, 0) << read.err;
    const std::string added = "Карточка с кодом 556 добавлена в слот 0\n";
    ASSERT_NE(read.out.find(added), std::string::npos) << read.out;
    // Compares the rest of the output to its end, so a difference reported for a third field would
    // fail the test.
    EXPECT_EQ(read.out.substr(read.out.find(added) + added.size()),
              "В карточке иначе, чем в приборе (так её сохраняет окно):\n  RCControl: 0 → 120\n  TimeGsm: 0 → 60\n");
    auto table = std::make_unique<CardTable>();
    SettingsEntry_v20 templ{};
    ASSERT_TRUE(LoadCardFile(db_, table->data(), kCardSlots, templ));
    EXPECT_EQ((*table)[0].RCControl, 120);
    // The unary plus makes a temporary of the packed field, since the check takes its arguments by
    // reference.
    EXPECT_EQ(+(*table)[0].TimeGsm, 60u);
}

// A card brought in bulk goes to the field with the PIN and the balance code
// its row gave: the model card uses no SIM and no balance check, the row's
// values switch them on, and the device is given both.
TEST_F(CliDevice, ACardFromAFileGivesTheDeviceTheRowsPin) {
    auto table = std::make_unique<CardTable>();
    SettingsEntry_v20 model = RealisticCard(700, 0x70);
    // Left like this, the builder would clear the first byte of Pin1 and the balance texts, and
    // the row's values would not reach the device.
    model.UseSim = 0;
    model.BalEnable = 0;
    (*table)[0] = model;
    ASSERT_TRUE(SaveCardFile(db_, table->data(), kCardSlots, EmptyCard(), {}));
    const fs::path csv = dir_ / "new.csv";
    std::ofstream(csv) << "KodUoo;NCard;Object;Pin1;BalCodeSim1\n100;N100;Склад;5678;*105#\n";

    const ProcessResult dry = RunCli({"--db", db_.string(), "apply", csv.string(), "--template", "700", "--dry-run"});
    ASSERT_EQ(dry.status, 0) << dry.err;
    // The two switches turn on because the row fills Pin1 and BalCodeSim1. The dry run must
    // announce them, as the file has no column for either.
    EXPECT_EQ(dry.out, "100\tновая\tUseSim: 0 → 1\tBalEnable: 0 → 1\n");
    const ProcessResult apply = RunCli({"--db", db_.string(), "apply", csv.string(), "--template", "700"});
    ASSERT_EQ(apply.status, 0) << apply.err;

    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing"});
    const ProcessResult program = RunCli({"--db", db_.string(), "program", "100", "--port", sim.Path()});
    ASSERT_EQ(program.status, 0) << program.err;
    const fs::path out = dir_ / "block.bin";
    const ProcessResult read = RunCli({"read", "--port", sim.Path(), "--out", out.string()});
    ASSERT_EQ(read.status, 0) << read.err;
    const std::string block = FileBytes(out);
    ASSERT_EQ(block.size(), kSettingsSize);
    // The block is laid over a card so that the fields can be read by name.
    SettingsEntry_v20 device = EmptyCard();
    std::memcpy(&device, block.data(), kSettingsSize);
    EXPECT_EQ(CardText(device.Pin1), "5678");
    EXPECT_EQ(CardText(device.BalCodeSim1), "*105#");
    // The row has no APN1 column, so this value comes from the model card.
    EXPECT_EQ(CardText(device.APN1), "internet.mts.ru");
    EXPECT_EQ(+device.KodUoo, 100u);
}

TEST_F(CliDevice, ReadNewCardNamesEveryTestTheCardFails) {
    SettingsEntry_v20 field = RealisticCard(900, 0x55);
    // Below the lowest allowed value of 10, while the name given below has 12 characters against a
    // limit of 10. Both faults must be named in one run, not just the first one found.
    field.RCControl = 5;
    SimProcess sim(UOO9KT_SIM_PATH, {"--no-pacing", "--image", DeviceImageFile(dir_, field, 1)});
    const std::string before = FileBytes(db_);
    const ProcessResult read =
        RunCli({"--db", db_.string(), "read", "--new-card", "N12345678901", "--port", sim.Path()});
    EXPECT_EQ(read.status, 1);
    const std::string expected =
        "Карточка с кодом 900 не добавлена: она не проходит проверки:\n"
        "слишком длинный текст в поле «Имя карточки в базе ПЦН» (NCard): символов 12, а помещается не больше 10\n"
        "Ошибочные данные в полях: Код УО; В зависимости";
    // The first line of standard error names the port, so the comparison starts after it.
    EXPECT_EQ(read.err.substr(read.err.find('\n') + 1, expected.size()), expected) << read.err;
    EXPECT_NE(read.err.find(
                  "\nНеверный интервал контроля резервного канала; Значение должно быть от 10 до 255 минут\n"),
              std::string::npos)
        << read.err;
    EXPECT_EQ(FileBytes(db_), before);
}

}  // namespace
