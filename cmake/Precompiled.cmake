# Precompiled headers: the standard library, JSON, Qt and GoogleTest headers
# that most units of a target include are parsed once for the target instead
# of once per unit. -DUOO9KT_PCH=OFF builds without them (every unit then
# shows its own includes are complete).
option(UOO9KT_PCH "Precompile the headers most units include" ON)

set(uoo9kt_pch_std <algorithm> <cstdint> <filesystem> <functional> <map> <memory> <optional> <string> <string_view>
    <unordered_map> <vector> <nlohmann/json.hpp>)
set(uoo9kt_pch_qt_core <QObject> <QString> <QStringList> <QByteArray> <QDateTime> <QLocale>)
set(uoo9kt_pch_qt_widgets <QWidget> <QDialog> <QLabel> <QPushButton> <QLineEdit> <QCheckBox> <QComboBox>
    <QTableView> <QTableWidget> <QHeaderView> <QVBoxLayout> <QHBoxLayout> <QGroupBox> <QMenu> <QAction> <QTimer>)
set(uoo9kt_pch_gtest <gtest/gtest.h>)

# uoo9kt_precompile(TARGET [QT_CORE] [QT_WIDGETS] [GTEST])
function(uoo9kt_precompile target)
  if(NOT UOO9KT_PCH)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 arg "QT_CORE;QT_WIDGETS;GTEST" "" "")
  # GCC loads its whole header image into every unit: it pays only where the
  # Qt headers are in it. clang reads what a unit uses, and gains everywhere.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT arg_QT_CORE AND NOT arg_QT_WIDGETS)
    return()
  endif()
  set(headers ${uoo9kt_pch_std})
  if(arg_QT_CORE OR arg_QT_WIDGETS)
    list(APPEND headers ${uoo9kt_pch_qt_core})
  endif()
  if(arg_QT_WIDGETS)
    list(APPEND headers ${uoo9kt_pch_qt_widgets})
  endif()
  if(arg_GTEST)
    list(APPEND headers ${uoo9kt_pch_gtest})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # GCC 12 reports copies out of a string's bounds inside the standard
  # library's string code once that code comes from a precompiled header, where
  # it no longer counts as a system header (its bugs 105329, 105651); the
  # sanitizer tests and clang's own warnings still watch for real ones.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-array-bounds -Wno-stringop-overflow -Wno-stringop-overread)
  endif()
endfunction()
