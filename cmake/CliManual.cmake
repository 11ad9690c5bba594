# Writes the manual page of uoo9kt-cli: the hand-written template with its
# commands and options taken from the program's own help, so the page says
# what the program does.
#   cmake -DCLI=path/uoo9kt-cli -DTEMPLATE=uoo9kt-cli.1.in -DOUTPUT=uoo9kt-cli.1 -DPROJECT_VERSION=x.y -P CliManual.cmake

# CMake lists split at ";", so the help texts carry it as a placeholder.
set(semicolon "<semicolon>")

function(roff_text text out)
  string(REPLACE "${semicolon}" ";" text "${text}")
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(run_cli out)
  execute_process(COMMAND ${CLI} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${CLI} ${ARGN}: exit status ${status}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The rows of one "Title:" block of a help text, as "first column;second column"
# pairs joined by "|". A first column too wide for the layout has its text on
# the next line.
function(help_rows help title out)
  string(REPLACE ";" "${semicolon}" help "${help}")
  string(REPLACE "\n" ";" lines "${help}")
  set(inside FALSE)
  set(rows)
  set(pending "")
  foreach(line IN LISTS lines)
    if(line STREQUAL "${title}")
      set(inside TRUE)
    elseif(inside AND NOT line MATCHES "^  ")
      break()
    elseif(inside)
      string(STRIP "${line}" stripped)
      if(pending STREQUAL "" AND line MATCHES "^  ([^ ].*[^ ])  +([^ ].*)$")
        list(APPEND rows "${CMAKE_MATCH_1}\t${CMAKE_MATCH_2}")
      elseif(pending STREQUAL "" AND line MATCHES "^  [^ ]")
        set(pending "${stripped}")
      else()
        list(APPEND rows "${pending}\t${stripped}")
        set(pending "")
      endif()
    endif()
  endforeach()
  set(${out} "${rows}" PARENT_SCOPE)
endfunction()

run_cli(help --help)
help_rows("${help}" "Команды:" commands)
help_rows("${help}" "Параметры:" options)
if(NOT commands OR NOT options)
  message(FATAL_ERROR "no commands or options in the help of ${CLI}")
endif()

set(CLI_COMMANDS "")
foreach(row IN LISTS commands)
  string(REGEX MATCH "^[^ \t]+" command "${row}")
  run_cli(command_help ${command} --help)
  string(REGEX MATCH "Использование: uoo9kt-cli \\[--db FILE\\] ([^\n]*)\n([^\n]*)" found "${command_help}")
  if(NOT found)
    message(FATAL_ERROR "no usage line in: uoo9kt-cli ${command} --help")
  endif()
  roff_text("${CMAKE_MATCH_1}" usage)
  roff_text("${CMAKE_MATCH_2}" text)
  string(APPEND CLI_COMMANDS ".TP\n.B \"${usage}\"\n${text}\n")
endforeach()

set(CLI_OPTIONS "")
foreach(row IN LISTS options)
  string(REPLACE "\t" ";" pair "${row}")
  list(GET pair 0 option)
  list(GET pair 1 text)
  roff_text("${option}" option)
  roff_text("${text}" text)
  string(APPEND CLI_OPTIONS ".TP\n.B \"${option}\"\n${text}\n")
endforeach()

configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
