// Why a serial port could not be opened, found by trying it the way the
// backend does, and the line that tells the operator.
#pragma once

#include <string>
#include <utility>
#include <vector>

enum class PortProblem { None, Missing, PermissionDenied, Busy, NotSerial, Other };

struct PortDiagnosis {
    PortProblem problem = PortProblem::None;
    int error = 0;  // errno of the failed call, for Other
};

PortDiagnosis DiagnosePort(const std::string& path);

// One line naming the port and the cause; empty for None.
std::string PortProblemText(const std::string& path, const PortDiagnosis& diagnosis);

// The line that lists several attached cables: serial number and port each.
std::string SeveralCablesText(const std::vector<std::pair<std::string, std::string>>& serialsAndPorts);
