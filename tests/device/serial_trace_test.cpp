// The support trace and the port problems the operator is told about.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

#include "device/device_runs.h"
#include "device/device_texts.h"
#include "device/port_problem.h"
#include "device/serial_cable_driver.h"
#include "device/tracing_cable_driver.h"
#include "support/fake_cable_driver.h"

namespace fs = std::filesystem;

namespace {

std::string FileText(const fs::path& path) {
    std::ifstream file(path);
    return {std::istreambuf_iterator<char>(file), {}};
}

// Removes what an earlier run left behind; the returned path names no existing file.
fs::path TempFile(const std::string& name) {
    const fs::path path = fs::path(testing::TempDir()) / name;
    fs::remove(path);
    return path;
}

TEST(SerialTrace, AProgrammingRunShowsEveryFrameInAPrivateFile) {
    const fs::path path = TempFile("uoo9kt_trace.txt");
    // An old file with text and open permissions stands in the way, so the checks below prove that
    // the trace replaces the content and narrows the mode.
    std::ofstream(path) << "old";
    fs::permissions(path, fs::perms::all);

    auto fake = std::make_unique<FakeCableDriver>();
    // Ownership moves into `tracing` below; this reference stays valid as long as `tracing` lives.
    FakeCableDriver& driver = *fake;
    driver.replies = {"READYNEXT"};
    // READYNEXT asks for the first data frame and each of the twelve NEXT replies for the one
    // after it, so the twelfth brings the end frame, which OK answers. An empty reply precedes
    // each NEXT.
    for (int i = 0; i < 12; ++i) driver.replies.insert(driver.replies.end(), {"", "NEXT"});
    driver.replies.push_back("OK");
    TracingCableDriver tracing(std::move(fake), std::make_unique<SerialTrace>(path.string()));
    FTDI_Controller link(tracing);
    SettingsEntry_v20 card = EmptyCard();
    card.Version = 2;
    std::mt19937 random(1);
    ProgOutcome outcome;
    ExecuteProgramming(link, card, random, outcome);
    ASSERT_TRUE(outcome.RunSucceeded) << outcome.FailReason;

    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // `tracing` is still alive here, so the lines must reach the file during the run and not just
    // when it is closed.
    const std::string text = FileText(path);
    EXPECT_EQ(text.find("old"), std::string::npos);
    // Calls are marked "=", bytes sent ">" and bytes received "<", with the text after the hex and
    // a dot for an unprintable byte. The end frame has length 0, and its checksum brings the sum
    // to 0x100: 3A + 00 + C6.
    for (const char* line :
         {"= open FT0001: status 0", "= baud 19200: status 0", "= latency timer 100 ms: status 0",
          "> 57 52 49 54 45  WRITE", "< 52 45 41 44 59 4E 45 58 54  READYNEXT", "> 3A 00 C6  :..", "< 4F 4B  OK"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // Twelve data frames and the end frame, each on its own line.
    std::size_t frames = 0;
    for (std::size_t at = text.find("> 3A "); at != std::string::npos; at = text.find("> 3A ", at + 1)) ++frames;
    EXPECT_EQ(frames, 13u);
}

TEST(SerialTrace, ANoteOfTheDriverFollowsTheCallItConcerns) {
    // Overrides Problem alone, so the latency call itself still reports status 0 and the note has
    // to come from Problem.
    struct NotingDriver : FakeCableDriver {
        std::string Problem() const override { return note; }
        std::string note;
    };
    const fs::path path = TempFile("uoo9kt_trace_note.txt");
    auto fake = std::make_unique<NotingDriver>();
    fake->note = "Таймер задержки кабеля не записан";
    TracingCableDriver tracing(std::move(fake), std::make_unique<SerialTrace>(path.string()));
    std::uint32_t handle = 0;
    tracing.SetLatencyTimer(handle, 100);
    EXPECT_NE(FileText(path).find("= latency timer 100 ms: status 0\n"), std::string::npos);
    EXPECT_NE(FileText(path).find("! Таймер задержки кабеля не записан"), std::string::npos);
}

TEST(SerialTrace, AFileThatCannotBeCreatedIsReported) {
    EXPECT_THROW(SerialTrace("/nonexistent-folder/trace.txt"), std::runtime_error);
}

TEST(PortProblem, EachCauseHasItsLine) {
    EXPECT_EQ(DiagnosePort("/nonexistent/ttyUSB9").problem, PortProblem::Missing);
    const fs::path plain = TempFile("uoo9kt_not_a_tty");
    // The file exists but is no terminal, which separates NotSerial from Missing.
    std::ofstream(plain) << "x";
    EXPECT_EQ(DiagnosePort(plain.string()).problem, PortProblem::NotSerial);

    EXPECT_EQ(PortProblemText("/dev/ttyUSB0", {PortProblem::Missing, 0}), "Порт /dev/ttyUSB0 не существует.");
    EXPECT_NE(PortProblemText("/dev/ttyUSB0", {PortProblem::PermissionDenied, 0}).find("dialout"), std::string::npos);
    EXPECT_NE(PortProblemText("/dev/ttyUSB0", {PortProblem::Busy, 0}).find("занят"), std::string::npos);
    EXPECT_EQ(PortProblemText("/dev/null", {PortProblem::NotSerial, 0}), "/dev/null — не последовательный порт.");
    // A cable with an empty serial number is listed as "(нет)", so its port still appears.
    EXPECT_EQ(SeveralCablesText({{"FT12AB", "/dev/ttyUSB0"}, {"", "/dev/ttyUSB1"}}),
              "Серийные номера кабелей: FT12AB (/dev/ttyUSB0) (нет) (/dev/ttyUSB1)");
}

// Another program holds the port: it took the lock serial programs take.
TEST(PortProblem, ALockedTerminalIsBusy) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    // The slave side can be opened only after grantpt and unlockpt.
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    // Copied into a string because ptsname may return a static buffer that a later call
    // overwrites.
    const std::string slave = ptsname(master);
    // Checked before the lock is taken, so Busy below can come only from the lock.
    EXPECT_EQ(DiagnosePort(slave).problem, PortProblem::None);
    const int holder = open(slave.c_str(), O_RDWR | O_NOCTTY);
    // An flock lock belongs to the open file description, so a separate open of the port conflicts
    // with it even within this process.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(DiagnosePort(slave).problem, PortProblem::Busy);
    close(holder);
    close(master);
}

// A port the user may not open: as an ordinary user for a file of root's, or
// a file of the user's own without permissions.
TEST(PortProblem, PermissionDeniedGivesTheDialoutHintThroughTheRun) {
    const fs::path port = TempFile("uoo9kt_locked_port");
    std::ofstream(port) << "x";
    fs::permissions(port, fs::perms::owner_read | fs::perms::owner_write);
    // Root passes permission checks anyway, so under root the file stays 0600 and the child
    // changes its user instead.
    if (geteuid() != 0) fs::permissions(port, fs::perms::none);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    // Giving up root cannot be undone, so the run happens in a child and the test process keeps
    // its rights; the pipe carries the reason back.
    const pid_t pid = fork();
    if (pid == 0) {
        // Exit code 3 marks a failed change of user, which the parent's status check turns into a
        // test failure.
        if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
        SerialCableDriver driver(port.string());
        FTDI_ReadCtrl link(driver);
        ReadOutcome outcome;
        ExecuteReading(link, outcome);
        (void)!write(pipeFds[1], outcome.FailReason.data(), outcome.FailReason.size());
        // Leaves without the exit handlers and stream buffers inherited from the test process,
        // which would otherwise run or be flushed twice.
        _exit(0);
    }
    // While the parent held a write end open, the read loop below would never see the end of the
    // data.
    close(pipeFds[1]);
    std::string reason;
    char buffer[1024];
    // Reads to the end before waitpid, so the child cannot block on a full pipe while the parent
    // waits for it.
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        reason.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The general driver failure is the first line; the diagnosis of the port is looked for
    // anywhere in the text.
    EXPECT_EQ(reason.substr(0, reason.find('\n')), "Драйвер FTDI не отвечает.");
    EXPECT_NE(reason.find("Порт " + port.string() + ": нет доступа. Добавьте пользователя в группу dialout"),
              std::string::npos)
        << reason;
}

}  // namespace
