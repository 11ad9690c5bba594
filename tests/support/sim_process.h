// uoo9kt-sim as a child process of a test or a benchmark: its pseudo-terminal
// path and the event lines it prints.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

class SimProcess {
public:
    // Starts the simulator `program` with these options and waits for its
    // terminal path.
    SimProcess(const std::string& program, const std::vector<std::string>& options);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    const std::string& Path() const { return path_; }

    using Clock = std::chrono::steady_clock;

    // Every event line printed so far, without its time stamp.
    const std::vector<std::string>& Lines();
    // The lines that report what the real device would refuse.
    std::vector<std::string> Violations();
    // When the simulator printed the `nth` (from 1) `line`, on this process's
    // clock: its own stamp counted from when it printed its terminal path.
    std::optional<Clock::time_point> TimeOf(const std::string& line, int nth = 1);
    // Waits until `line` has been printed `times` times in all.
    bool WaitFor(const std::string& line, int times = 1, std::chrono::milliseconds timeout = std::chrono::seconds(30));
    int Count(const std::string& line);

private:
    void Drain(int timeoutMs);

    int pid_ = -1;
    int out_ = -1;
    bool ended_ = false;
    std::string partial_;
    std::string path_;
    std::vector<std::string> lines_;
    std::vector<double> stamps_;  // seconds since the simulator started, per line
    Clock::time_point started_{};
    bool pathRead_ = false;
};
