// The serial port classes want an application object on the thread that uses
// them; the commands that talk to a device make one for as long as they do.
#pragma once

#include <QCoreApplication>
#include <optional>

class PortApplication {
public:
    PortApplication() {
        if (QCoreApplication::instance() == nullptr) app_.emplace(argc_, argv_);
    }

private:
    int argc_ = 1;
    char name_[11] = "uoo9kt-cli";
    char* argv_[2] = {name_, nullptr};
    std::optional<QCoreApplication> app_;
};
