/*
 * Runs the simulator as a child whose standard output is a pipe, and turns what arrives there into
 * lines and time stamps. The constructor forks, takes the first line as the terminal path and
 * drops it from the list. After that the queries call Drain, which moves bytes from the pipe into
 * partial_ and finished lines into lines_ and stamps_, two vectors that must keep equal length and
 * order. Nothing reads the pipe between queries. The destructor ends the child and reaps it.
 */
#include "support/sim_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& options) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // A test that dies early must not leave its device behind.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        std::vector<char*> argv;
        std::string path = program;
        argv.push_back(path.data());
        // execv wants writable char pointers, so the options are copied first; all copies exist
        // before a pointer is taken, and none moves afterwards.
        std::vector<std::string> copies = options;
        for (std::string& option : copies) argv.push_back(option.data());
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        // Reached only when execv failed. _exit skips the exit handlers and buffered output
        // inherited from the test; the parent then sees the pipe end without a line and throws.
        _exit(127);
    }
    // While the parent held this end open, read would never return 0 and ended_ would stay false
    // after the child's death.
    close(pipeFds[1]);
    out_ = pipeFds[0];
    // Drain reads until nothing is left, so an empty pipe must give an error at once rather than
    // block.
    fcntl(out_, F_SETFL, O_NONBLOCK);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (lines_.empty() && !ended_ && std::chrono::steady_clock::now() < deadline) Drain(100);
    if (lines_.empty()) throw std::runtime_error("uoo9kt-sim printed no terminal path");
    // Serves as the zero of the simulator's stamps, which start just after it prints the path.
    started_ = Clock::now();
    path_ = lines_.front();
    lines_.erase(lines_.begin());
    // Removed together with the line, or each later event would get its neighbour's stamp.
    stamps_.erase(stamps_.begin());
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) close(out_);
}

void SimProcess::Drain(int timeoutMs) {
    pollfd p{out_, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) <= 0) return;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(out_, buffer, sizeof buffer);
        if (n == 0) ended_ = true;
        if (n <= 0) break;
        partial_.append(buffer, static_cast<std::size_t>(n));
    }
    std::size_t end;
    // An unfinished line stays in partial_ until a later call brings its end.
    while ((end = partial_.find('\n')) != std::string::npos) {
        std::string line = partial_.substr(0, end);
        partial_.erase(0, end + 1);
        // Event lines begin with "SECONDS.MMM "; the terminal path does not.
        // Read without the locale: a window test runs under the user's, where
        // the decimal mark may be a comma.
        double stamp = 0;
        const std::size_t space = line.find(' ');
        if (pathRead_ && space != std::string::npos) {
            const char* first = line.data();
            const auto [stop, error] = std::from_chars(first, first + space, stamp);
            // "0.512 rx READ" becomes "rx READ" with stamp 0.512. If the part before the space is
            // not wholly a number, the line stays whole with stamp 0.
            if (error == std::errc() && stop == first + space) line.erase(0, space + 1);
        }
        lines_.push_back(std::move(line));
        stamps_.push_back(stamp);
        pathRead_ = true;
    }
}

const std::vector<std::string>& SimProcess::Lines() {
    Drain(0);
    return lines_;
}

std::vector<std::string> SimProcess::Violations() {
    Drain(0);
    std::vector<std::string> found;
    for (const std::string& line : lines_) {
        if (line.rfind("violation:", 0) == 0) found.push_back(line);
    }
    return found;
}

std::optional<SimProcess::Clock::time_point> SimProcess::TimeOf(const std::string& line, int nth) {
    Drain(0);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        // Only matching lines count nth down: with nth 2 the first match leaves 1 and is passed
        // over, the second leaves 0 and is returned.
        if (lines_[i] != line || --nth > 0) continue;
        return started_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(stamps_[i]));
    }
    return std::nullopt;
}

int SimProcess::Count(const std::string& line) {
    Drain(0);
    return static_cast<int>(std::count(lines_.begin(), lines_.end(), line));
}

bool SimProcess::WaitFor(const std::string& line, int times, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Count(line) < times) {
        // Count has just drained the pipe, so lines that came together with its end are counted
        // before this gives up.
        if (ended_ || std::chrono::steady_clock::now() >= deadline) return false;
        Drain(20);
    }
    return true;
}
