// A file name from a file dialog as the file unit takes it: UTF-8 bytes, as
// the system names its files.
#pragma once

#include <QString>
#include <filesystem>

inline std::filesystem::path LocalPath(const QString& name) { return std::filesystem::path(name.toStdString()); }
