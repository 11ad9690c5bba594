// uoo9kt-cli line and program --check-device against a sequence of simulated
// devices: the automatic wait and the wait at a terminal, the foreign device,
// Ctrl+C between devices and in a write, the report file.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <cstring>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "db/card/cp1251.h"
#include "db/history/history_file.h"
#include "db/storage/card_database.h"
#include "db/storage/card_file.h"
#include "device/device_image.h"
#include "support/pdf_text.h"
#include "support/run_process.h"
#include "support/sim_process.h"
#include "support/sim_sequence.h"
#include "support/temp_dir.h"
#include "support/test_cards.h"

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;

// Reads the file in binary, so two results can be compared byte for byte. A file that cannot be
// opened gives an empty string, not an error.
std::string FileBytes(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Splits at "\n" only: a final newline adds no empty last line, and a "\r" stays at the end of its
// line, as the report's expected lines show.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Runs the program with a terminal for its standard input, as an operator at
// the bench has it; `operate` types into the terminal while it runs.
ProcessResult RunOnTerminal(const std::vector<std::string>& args, const std::function<void(int terminal)>& operate) {
    ProcessResult result;
    // O_NOCTTY keeps the new terminal from becoming the controlling terminal of the test process
    // itself.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return result;
    // ptsname may return a static buffer, so the name is copied, and before the fork, where the
    // child can still use it.
    const std::string slavePath = ptsname(master);
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) return result;
    const pid_t pid = fork();
    if (pid == 0) {
        // In a session of its own the child has no controlling terminal, so Linux makes the one
        // opened next its controlling terminal.
        setsid();
        const int slave = open(slavePath.c_str(), O_RDWR);
        dup2(slave, 0);
        // Only standard input is the terminal. Output and errors go through separate pipes, so the
        // test can tell them apart and neither mixes with the echo of typed text.
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // The program needs just the copies at 0, 1 and 2; the originals would otherwise stay open
        // across execv.
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], slave, master}) close(fd);
        std::vector<char*> argv{const_cast<char*>(UOO9KT_CLI_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(UOO9KT_CLI_PATH, argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stream buffers the child
        // inherited from the test, which would otherwise run or be flushed twice.
        _exit(127);
    }
    // A pipe reports its end only when each write end is closed. With the parent's copies left
    // open the loop below would never see the end of the output.
    close(outPipe[1]);
    close(errPipe[1]);
    // The operator runs in a thread of its own so that this one can keep emptying the pipes; a
    // program blocked on a full pipe would never reach its next prompt.
    std::thread operatorThread([&] { operate(master); });
    pollfd fds[3] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}, {master, POLLIN, 0}};
    std::string echo;
    // In the same order as `fds`: index 0 is the output, 1 the errors, 2 what the terminal echoes.
    // The echo is read to drain it and then dropped.
    std::string* sinks[3] = {&result.out, &result.err, &echo};
    // Counts the two pipes still open. The terminal is not counted, so it cannot keep the loop
    // going after the program has closed its output.
    int open = 2;
    while (open > 0) {
        if (poll(fds, 3, 100) < 0) break;
        for (int i = 0; i < 3; ++i) {
            // POLLHUP matters as much as POLLIN: a closed pipe with nothing left in it may report
            // only the hang-up, and the read is what then finds the end.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            // Zero is the end of a pipe; the terminal's master side gives an error on Linux once
            // the other side is closed. Both retire the descriptor.
            if (n <= 0) {
                if (i < 2) --open;
                close(fds[i].fd);
                // poll skips negative descriptors, so a closed entry can keep its place and the
                // indexes still match `sinks`.
                fds[i].fd = -1;
            } else {
                sinks[i]->append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    operatorThread.join();
    // The loop may have closed the terminal already and left -1 here; a second close could hit a
    // descriptor opened since under the same number.
    if (fds[2].fd >= 0) close(master);
    // A program killed by a signal gives -1, which no exit code can equal, so it is never taken
    // for an ordinary failure.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// A database of five cards, codes 101 to 105 in slots 0 to 4, all needing programming, and a
// simulator that each test starts for itself. The commands work on the saved file; `table` keeps
// the cards as the test set them up and does not follow what the commands write.
class CliLine : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        const char* objects[] = {"Аптека на Ленина", "Школа №5", "Магазин", "Склад", "Офис"};
        for (int i = 0; i < 5; ++i) {
            SettingsEntry_v20& card = table->at(static_cast<std::size_t>(i));
            // Slot 2, for example, gets code 103 and the seed 0x22, so no two cards are built from
            // the same arguments.
            card = RealisticCard(101 + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(0x20 + i));
            SetCardText(card.Object, *Utf8ToCp1251(objects[i]));
            // A programming date of zero puts the card among those that --stale selects.
            card.ProgDate = 0;
            // A known old ID: ExpectStamped looks for it in ProgID when a card must be untouched,
            // and in PrevProgID when it was written.
            card.ProgID = 0x1111;
        }
        ASSERT_TRUE(SaveCardFile(kDatabaseFileName, table->data(), kCardSlots, EmptyCard(), {}));
    }

    // Replaces any simulator already running, so sim->Path() must be asked again afterwards. The
    // log numbers the devices from 1 in the order of `devices`.
    void StartSim(const std::vector<std::string>& devices, const std::vector<std::string>& more = {}) {
        sim = StartSimSequence(UOO9KT_SIM_PATH, devices, more);
    }

    // The device of another site: it holds the card in `slot`.
    std::string ImageOf(int slot) {
        // Each call uses the same file name, so one test cannot keep images of two different cards
        // side by side.
        return WriteDeviceImageOf(table->at(static_cast<std::size_t>(slot)), (dir_ / "foreign.bin").string());
    }

    ProcessResult Cli(std::vector<std::string> args, const std::function<void(pid_t)>& whileRunning = {}) {
        // --db goes in front of the command: {"line", "101"} runs as --db, the database file,
        // line, 101.
        args.insert(args.begin(), {"--db", kDatabaseFileName});
        return RunProcess(UOO9KT_CLI_PATH, args, whileRunning);
    }

    // Reads the file afresh on each call, so the checks see what the command saved and not the
    // cards in `table`. A failed load marks the test as failed but still returns a table.
    std::unique_ptr<CardTable> Loaded() {
        auto loaded = std::make_unique<CardTable>();
        SettingsEntry_v20 templ{};
        EXPECT_TRUE(LoadCardFile(kDatabaseFileName, loaded->data(), kCardSlots, templ));
        return loaded;
    }

    // The card of `code` holds the ID the simulator took, or is as it was;
    // `checked`: the line read the device back after the run.
    void ExpectStamped(std::uint32_t code, const std::string& id, bool checked = false) {
        const std::unique_ptr<CardTable> loaded = Loaded();
        // The slot follows from the code: 101 is slot 0, 105 is slot 4. A code outside the table
        // makes at() throw; below 101 the unsigned subtraction wraps to a huge index.
        const SettingsEntry_v20& card = loaded->at(code - 101);
        if (id.empty()) {
            // The unary plus passes a plain value; EXPECT_EQ takes its arguments by reference and
            // would otherwise bind to the field itself.
            EXPECT_EQ(+card.ProgID, 0x1111) << code;
            EXPECT_EQ(+card.ProgDate, 0) << code;
            return;
        }
        EXPECT_EQ(ProgIdText(card.ProgID), id) << code;
        // Holds only for a card written once since SetUp: a second run would move the first run's
        // ID here in place of 0x1111.
        EXPECT_EQ(+card.PrevProgID, 0x1111) << code;
        EXPECT_EQ(sim->Count("image 358 ok " + id), 1) << code;
        // The change history gets the run's usual entry, and a checked run the check's after it.
        const CardHistory history = ReadCardHistory(std::string(kDatabaseFileName) + kHistorySuffix, code);
        ASSERT_EQ(history.entries.size(), checked ? 2u : 1u) << code;
        // The newest entry comes first, so the run is at the back and its check, when there is
        // one, at index 0.
        const HistoryEntry& run = history.entries.back();
        EXPECT_EQ(run.action, "program");
        EXPECT_EQ(run.id, std::optional<std::uint16_t>(std::uint16_t{card.ProgID}));
        // The run's own entry stays Pending even after the check has passed. The outcome is in the
        // separate check entry, tied to the run by the same ID.
        EXPECT_EQ(run.check, checked ? std::optional(CheckResult::Pending) : std::nullopt) << code;
        if (!checked) return;
        EXPECT_EQ(history.entries[0].action, "check");
        EXPECT_EQ(history.entries[0].id, run.id);
        EXPECT_EQ(history.entries[0].check, CheckResult::Passed);
    }

    std::unique_ptr<CardTable> table = std::make_unique<CardTable>();
    std::unique_ptr<SimProcess> sim;
};

TEST_F(CliLine, WithoutATerminalItWaitsForTheDevicesToComeAndGo) {
    StartSim(BlankDevices(5));
    const ProcessResult line = Cli({"line", "--stale", "--verify", "--port", sim->Path(), "--report", "report.csv"});
    ASSERT_EQ(line.status, 0) << line.err;
    const std::vector<std::string> out = Lines(line.out);
    ASSERT_EQ(out.size(), 5u) << line.out;
    for (std::size_t i = 0; i < out.size(); ++i) {
        // A line reads "101", "готово" and four hex digits, split by tabs, so its last four
        // characters are the new ID. Line i must be card 101 + i: the queue keeps the order of the
        // slots.
        EXPECT_THAT(out[i], testing::MatchesRegex(std::to_string(101 + i) + "\tготово\t[0-9A-F]{4}")) << out[i];
        ExpectStamped(static_cast<std::uint32_t>(101 + i), out[i].substr(out[i].size() - 4), true);
    }
    EXPECT_THAT(line.err, testing::HasSubstr("Карточек: 5. Готово: 5"));
    // Compared with an empty list rather than tested for emptiness, so that a failure prints the
    // violations themselves.
    EXPECT_EQ(sim->Violations(), std::vector<std::string>{});

    struct stat info {};
    ASSERT_EQ(stat("report.csv", &info), 0);
    // The mask drops the file type bits; what remains must be read and write for the owner and
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::vector<std::string> report = Lines(FileBytes("report.csv"));
    // The heading and one line for each of the five cards.
    ASSERT_EQ(report.size(), 6u);
    EXPECT_EQ(report[0],
              "\xEF\xBB\xBF"
              "Код УО;Объект;Время;Новый ID;Состояние;Сообщение;Код в приборе\r");
    // The report must carry the same ID as the output line of the card. The empty field is the
    // message, and the dash stands where a code read from the device would be.
    EXPECT_THAT(report[1], testing::MatchesRegex("101;Аптека на Ленина;[-0-9]{10} [:0-9]{8};" +
                                                 out[0].substr(out[0].size() - 4) + ";готово;;—\r"));
    // Device 1 answered the first request: nothing is said of a port or a silence for its card.
    EXPECT_THAT(line.err, testing::HasSubstr("Ожидание прибора для карточки 101 («Аптека на Ленина»)…\n"));
    EXPECT_THAT(line.err, testing::Not(testing::HasSubstr("карточки 101 («Аптека на Ленина»): порт не открывается")));
}

TEST_F(CliLine, AtATerminalEachDeviceWaitsForEnterAndACardMayBeSkipped) {
    StartSim(BlankDevices(4));
    const ProcessResult line =
        RunOnTerminal({"--db", kDatabaseFileName, "line", "103", "101", "102", "104", "105", "--port", sim->Path()},
                      [&](int terminal) {
                          // 103, 101: written; 102: skipped; 104: written; then the operator leaves.
                          struct Step {
                              const char* answer;
                              int device;  // the device attached before the answer; 0: none
                          };
                          // Skipping 102 uses up no device: device 3 serves 104 instead. The
                          // fourth device is there for 105, where the operator leaves without
                          // writing.
                          const Step steps[] = {{"\n", 1}, {"\n", 2}, {"п\n", 0}, {"\n", 3}, {"в\n", 0}};
                          // How many images the log must show before the next answer may be typed.
                          int images = 0;
                          for (const Step& step : steps) {
                              if (step.device != 0 &&
                                  !sim->WaitFor("device " + std::to_string(step.device) + " attached", 1, 60s))
                                  return;
                              // The prompt comes once the card before is done.
                              std::this_thread::sleep_for(200ms);
                              const std::size_t length = std::strlen(step.answer);
                              ASSERT_EQ(write(terminal, step.answer, length), static_cast<ssize_t>(length));
                              // Skipping and leaving write no image, so there is none to wait for.
                              if (step.device == 0) continue;
                              ++images;
                              const auto taken = [&] {
                                  const std::vector<std::string>& lines = sim->Lines();
                                  return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                                             return l.rfind("image 358 ok", 0) == 0;
                                         }) >= images;
                              };
                              // At most 600 × 100 ms, a minute. If the image never comes the steps
                              // go on, and the checks on the output lines show the failure.
                              for (int wait = 0; wait < 600 && !taken(); ++wait) std::this_thread::sleep_for(100ms);
                          }
                      });
    // Status 1, though nothing went wrong with a device: two of the five cards were left
    // unwritten.
    EXPECT_EQ(line.status, 1) << line.err;
    const std::vector<std::string> out = Lines(line.out);
    ASSERT_EQ(out.size(), 5u) << line.out << line.err;
    // The lines follow the order of the codes on the command line, 103 first, not the order of the
    // slots.
    EXPECT_THAT(out[0], testing::StartsWith("103\tготово\t"));
    EXPECT_THAT(out[1], testing::StartsWith("101\tготово\t"));
    EXPECT_EQ(out[2], "102\tпропущен\t-");
    EXPECT_THAT(out[3], testing::StartsWith("104\tготово\t"));
    EXPECT_EQ(out[4], "105\tожидает\t-");
    EXPECT_THAT(line.err, testing::HasSubstr("Подключите прибор для карточки 103 («Магазин»): Enter — записать, п — "
                                             "пропустить, в — выход"));
    ExpectStamped(102, "");
    ExpectStamped(105, "");
}

TEST_F(CliLine, AForeignDeviceIsRefusedAndItsCardDoneOnTheNextUnlessForced) {
    // Device 1 takes card 101. Device 2 holds card 105 and is refused for 102, which stays in the
    // queue and is written to device 3.
    StartSim({"blank", ImageOf(4), "blank", "blank"});
    const ProcessResult line = Cli({"line", "101", "102", "--json", "--port", sim->Path()});
    ASSERT_EQ(line.status, 0) << line.err;
    EXPECT_THAT(line.err, testing::HasSubstr("102: чужой прибор: В приборе записан код 105 (карточка «Офис»), а "
                                             "записывается карточка 102"));
    const std::vector<std::string> out = Lines(line.out);
    ASSERT_EQ(out.size(), 2u) << line.out;
    EXPECT_THAT(out[1], testing::MatchesRegex("\\{\"KodUoo\": 102, \"Object\": \"Школа №5\", \"Status\": \"done\", "
                                              "\"ID\": \"[0-9A-F]{4}\", \"Time\": \"[-0-9T:]{19}\", \"Message\": "
                                              "\"\"\\}"));
    const std::vector<std::string>& lines = sim->Lines();
    const auto second = std::find(lines.begin(), lines.end(), "device 2 attached");
    // Searches only the part of the log between device 2 coming and going. Getting the end of that
    // part back means no write was requested there; a search of the whole log would find those of
    // the other devices.
    EXPECT_EQ(std::find(second, std::find(second, lines.end(), "device 2 gone"), "rx WRITE"),
              std::find(second, lines.end(), "device 2 gone"));

    // --force-device writes it all the same, and says so.
    StartSim({ImageOf(4)});
    const ProcessResult forced = Cli({"line", "103", "--force-device", "--port", sim->Path()});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_THAT(forced.err, testing::HasSubstr("103: В приборе записан код 105 (карточка «Офис»), а записывается "
                                               "карточка 103; прибор записывается (--force-device)"));
}

TEST_F(CliLine, CtrlCBetweenDevicesEndsTheLineAndInAWriteLeavesTheCard) {
    // Between devices: the first is done, nothing answers for the second.
    StartSim(BlankDevices(1));
    const ProcessResult between = Cli({"line", "--stale", "--port", sim->Path()}, [&](pid_t pid) {
        ASSERT_TRUE(sim->WaitFor("device 1 gone", 1, 60s));
        // Time for the line to move on to waiting for the next device, so the signal falls in the
        // wait and not at the end of the first run.
        std::this_thread::sleep_for(300ms);
        kill(pid, SIGINT);
    });
    EXPECT_EQ(between.status, 1);
    const std::vector<std::string> out = Lines(between.out);
    // Each card of the queue gets its line even when the run is cut short; those not reached are
    // listed as waiting.
    ASSERT_EQ(out.size(), 5u) << between.out;
    EXPECT_THAT(out[0], testing::StartsWith("101\tготово\t"));
    EXPECT_EQ(out[1], "102\tожидает\t-");
    EXPECT_THAT(between.err, testing::HasSubstr("Прервано (Ctrl+C)."));
    ExpectStamped(101, out[0].substr(out[0].size() - 4));

    // In the write of the next card: nothing more goes to the device, the card stays as it was.
    StartSim(BlankDevices(2));
    const ProcessResult inWrite = Cli({"line", "--stale", "--port", sim->Path()}, [&](pid_t pid) {
        // The image is 358 bytes, which is 11 frames of 32 and one of 6, so frame 5 lies well
        // inside the write.
        ASSERT_TRUE(sim->WaitFor("rx frame 5 32 ok", 1, 60s));
        kill(pid, SIGINT);
    });
    EXPECT_EQ(inWrite.status, 1);
    const std::vector<std::string> stopped = Lines(inWrite.out);
    // Four lines, not five: card 101 was stamped by the run before, so --stale now starts the
    // queue at 102.
    ASSERT_EQ(stopped.size(), 4u) << inWrite.out;
    EXPECT_EQ(stopped[0], "102\tожидает\t-");
    EXPECT_THAT(inWrite.err, testing::HasSubstr("102: запись остановлена, прибор не записан"));
    EXPECT_EQ(sim->Count("rx frame 6 32 ok"), 0);
    ExpectStamped(102, "");
}

TEST_F(CliLine, ProgramChecksTheDeviceWhenAsked) {
    // A device of another site, attached for good: refused, not written.
    sim = std::make_unique<SimProcess>(UOO9KT_SIM_PATH, std::vector<std::string>{"--no-pacing", "--image", ImageOf(4)});
    const std::string before = FileBytes(kDatabaseFileName);
    const ProcessResult refused = Cli({"program", "101", "--check-device", "--port", sim->Path()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_THAT(refused.err, testing::HasSubstr("В приборе записан код 105 (карточка «Офис»), а записывается карточка "
                                                "101.\nПрибор не записан; записать его всё равно: --force-device."));
    EXPECT_EQ(sim->Count("rx WRITE"), 0);
    EXPECT_EQ(FileBytes(kDatabaseFileName), before);

    const ProcessResult forced = Cli({"program", "101", "--check-device", "--force-device", "--port", sim->Path()});
    ASSERT_EQ(forced.status, 0) << forced.err;
    // program prints the ID first in its output, so the first four characters must be the ID the
    // simulator logged.
    EXPECT_EQ(sim->Count("image 358 ok " + forced.out.substr(0, 4)), 1);

    // Its own device, and one new from the factory, are written.
    const ProcessResult again = Cli({"program", "105", "--check-device", "--port", sim->Path()});
    EXPECT_EQ(again.status, 1) << again.err;  // the device holds card 101 now
    // The forced run left card 101 in the device, so the same code now passes the check without
    // --force-device.
    const ProcessResult own = Cli({"program", "101", "--check-device", "--port", sim->Path()});
    EXPECT_EQ(own.status, 0) << own.err;

    // --force-device has a meaning only beside --check-device; alone it is a usage error, status
    // 2, not a failed run.
    EXPECT_EQ(Cli({"program", "101", "--force-device", "--port", sim->Path()}).status, 2);
}

// A device that answers "OK" but keeps nothing fails the check after its
// run: from then on its card needs programming in every list, and `diff` says
// when the check failed, until a run passes its check or a read matches; a
// run without a check goes by the usual rule.
TEST_F(CliLine, ADeviceThatFailedItsCheckNeedsProgrammingUntilARunOrAReadPasses) {
    // Only card 101 needs programming.
    for (std::size_t slot = 1; slot < 5; ++slot) table->at(slot).ProgDate = table->at(slot).EditDate + 1;
    ASSERT_TRUE(SaveCardFile(kDatabaseFileName, table->data(), kCardSlots, EmptyCard(), {}));
    const std::vector<std::string> keepsNothing = {"--no-pacing", "--fault", "not-kept"};
    // Entry 0 of the list is card 101, in the first slot. Both helpers run the command anew at
    // each call, so they show the state at that moment.
    auto state = [&] { return nlohmann::json::parse(Cli({"list", "--json"}).out)[0]["state"].get<std::string>(); };
    auto stale = [&] { return Lines(Cli({"list", "--stale"}).out); };

    sim = std::make_unique<SimProcess>(UOO9KT_SIM_PATH, keepsNothing);
    const ProcessResult failed = Cli({"line", "101", "--verify", "--auto", "--port", sim->Path()});
    EXPECT_EQ(failed.status, 1);
    // The ID is printed although the check failed: the device said "OK", so the run itself counts
    // and the card is stamped.
    EXPECT_THAT(failed.out, testing::MatchesRegex("101\tрасхождение после записи\t[0-9A-F]{4}\n"));
    EXPECT_EQ(state(), "verify_failed");
    ASSERT_EQ(stale().size(), 1u);
    EXPECT_THAT(stale()[0], testing::StartsWith("0\t101\t"));
    ASSERT_EQ(Cli({"visits", "--pdf", "visits.pdf"}).status, 0);
    // Extracted PDF text may space words differently from the page, so spaces are removed and the
    // expected texts are written without them.
    const std::string visits = WithoutSpaces(PdfText("visits.pdf"));
    EXPECT_THAT(visits, testing::HasSubstr("Списокприборовдлявыезда—приборов:1"));
    EXPECT_THAT(visits, testing::HasSubstr("Несовпалприпроверке"));
    ASSERT_EQ(Cli({"sheet", "101", "--pdf", "sheet.pdf"}).status, 0);
    EXPECT_THAT(WithoutSpaces(PdfText("sheet.pdf")), testing::HasSubstr("Несовпалприпроверке"));
    const ProcessResult diff = Cli({"diff", "101"});
    // diff ends with 1 when it has something to report and with 0 when it has not, as after the
    // passed check below.
    EXPECT_EQ(diff.status, 1);
    EXPECT_THAT(diff.out,
                testing::MatchesRegex("При проверке [0-9]{2}\\.[0-9]{2}\\.[0-9]{4} [0-9]{2}:[0-9]{2} прибор не "
                                      "совпал с карточкой: поля [A-Za-z0-9, ]*KodUoo[A-Za-z0-9, ]*\n"));
    const ProcessResult history = Cli({"history", "101"});
    EXPECT_THAT(history.out, testing::HasSubstr("\tcheck\t"));
    EXPECT_THAT(history.out, testing::HasSubstr("\n  Проверка: прибор не совпал с карточкой: поля "));
    const nlohmann::json entries = nlohmann::json::parse(Cli({"history", "101", "--json"}).out);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0]["action"], "check");
    EXPECT_EQ(entries[0]["result"], "differed");
    // The output ends with the four digits of the ID and a newline, so the ID starts five
    // characters from the end.
    EXPECT_EQ(entries[0]["id"], failed.out.substr(failed.out.size() - 5, 4));
    EXPECT_THAT(entries[0]["fields"], testing::Contains(nlohmann::json{{"field", "KodUoo"}, {"title", "Код УО"}}));
    EXPECT_EQ(entries[1]["action"], "program");
    EXPECT_EQ(entries[1]["check"], "pending");

    // The next device keeps its image: the line's queue takes the card, and its check clears the state.
    sim = std::make_unique<SimProcess>(UOO9KT_SIM_PATH, std::vector<std::string>{"--no-pacing"});
    // The card has been stamped by now, so only its failed check still brings it into the --stale
    // queue.
    const ProcessResult passed = Cli({"line", "--stale", "--verify", "--auto", "--port", sim->Path()});
    EXPECT_EQ(passed.status, 0) << passed.err;
    EXPECT_THAT(passed.out, testing::MatchesRegex("101\tготово\t[0-9A-F]{4}\n"));
    EXPECT_EQ(state(), "programmed");
    EXPECT_THAT(stale(), testing::IsEmpty());
    const ProcessResult clean = Cli({"diff", "101"});
    EXPECT_EQ(clean.status, 0);
    EXPECT_EQ(clean.out, "Изменений после программирования нет\n");

    // program --verify over a device that keeps nothing; a read of a device holding the card clears it.
    sim = std::make_unique<SimProcess>(UOO9KT_SIM_PATH, keepsNothing);
    EXPECT_EQ(Cli({"program", "101", "--verify", "--port", sim->Path()}).status, 1);
    EXPECT_EQ(state(), "verify_failed");
    sim = std::make_unique<SimProcess>(UOO9KT_SIM_PATH, std::vector<std::string>{"--no-pacing", "--image", ImageOf(0)});
    {
        // Another writer holds the lock: the read's own result stands, unrecorded.
        CardDatabase window(kDatabaseFileName);
        ASSERT_EQ(window.Lock(), WriterLock::Status::Taken);
        const ProcessResult unrecorded = Cli({"verify", "101", "--port", sim->Path()});
        EXPECT_EQ(unrecorded.status, 0);
        EXPECT_EQ(unrecorded.out, "Совпадает\n");
        EXPECT_THAT(unrecorded.err, testing::HasSubstr("Проверка не записана в журнал изменений: БД «"));
        // The device matched, but the result did not reach the history, and the state follows the
        // history.
        EXPECT_EQ(state(), "verify_failed");
    }
    const ProcessResult matches = Cli({"verify", "101", "--port", sim->Path()});
    EXPECT_EQ(matches.status, 0) << matches.err;
    EXPECT_THAT(matches.err, testing::Not(testing::HasSubstr("не записана")));
    EXPECT_EQ(state(), "programmed");
    EXPECT_THAT(Cli({"history", "101"}).out, testing::HasSubstr("\n  Проверка: прибор совпал с карточкой\n"));

    // A run without a check after a failed one: the state goes by the run, as for any run.
    sim = std::make_unique<SimProcess>(UOO9KT_SIM_PATH, keepsNothing);
    EXPECT_EQ(Cli({"line", "101", "--verify", "--auto", "--port", sim->Path()}).status, 1);
    EXPECT_EQ(state(), "verify_failed");
    // The device still keeps nothing, but without --verify nobody reads it back: its "OK" is
    // enough for status 0 and for the state to return to programmed.
    EXPECT_EQ(Cli({"program", "101", "--port", sim->Path()}).status, 0);
    EXPECT_EQ(state(), "programmed");
    EXPECT_EQ(sim->Violations(), std::vector<std::string>{});
}

TEST_F(CliLine, UsageAndUnknownCodes) {
    EXPECT_EQ(Cli({"line"}).status, 2);
    // Codes and --stale are two ways to choose the queue: giving both is a usage error, and so is
    // giving neither.
    EXPECT_EQ(Cli({"line", "101", "--stale"}).status, 2);
    const ProcessResult unknown = Cli({"line", "101", "999", "--port", "/dev/null"});
    // Status 1 and not 2: the command line is well formed, but one of its codes is not in the
    // database, even though 101 is.
    EXPECT_EQ(unknown.status, 1);
    EXPECT_THAT(unknown.err, testing::HasSubstr("Нет карточки с кодом 999"));
    const ProcessResult help = Cli({"line", "--help"});
    EXPECT_THAT(help.out, testing::StartsWith("Использование: uoo9kt-cli [--db FILE] line [CODE...] [--stale]"));
}

}  // namespace
