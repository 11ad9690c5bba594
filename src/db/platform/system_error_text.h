// The operator's words for what the system said when a file operation failed.
// The system's own texts (strerror, std::error_code::message()) follow the C
// library's catalogue and read English on most installations; these read
// Russian whatever the locale.
#pragma once

#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

// "Отказано в доступе" for EACCES, and so on for the errors a file operation
// meets; any other error number as "Системная ошибка N".
std::string SystemErrorText(int error);

// As above for an error of the system's or the generic category; an error of
// another category as "Ошибка N (category)".
std::string SystemErrorText(const std::error_code& error);

// "«PATH»: text", with both paths when the operation had two (a rename, a
// link), so a message that could not name its file still does.
std::string SystemErrorText(const std::filesystem::filesystem_error& error);

// What an exception that escaped an operation tells the operator: a system
// error as above, any other its own text (the program's texts are Russian).
std::string ErrorTextOf(const std::exception& error);
