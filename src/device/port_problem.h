// Why a serial port could not be opened, found by trying it the way the
// backend does, and the line that tells the operator.
#pragma once

#include <string>

enum class PortProblem { None, Missing, PermissionDenied, Busy, NotSerial, Other };

struct PortDiagnosis {
    PortProblem problem = PortProblem::None;
    int error = 0;  // errno of the failed call, for Other
};

PortDiagnosis DiagnosePort(const std::string& path);

// One line naming the port and the cause; empty for None.
std::string PortProblemText(const std::string& path, const PortDiagnosis& diagnosis);
