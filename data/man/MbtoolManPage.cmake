# Writes mbtool.1 from its template and the program's own help: the COMMANDS
# section is `mbtool --help`, so the page and the program cannot disagree.
#   cmake -DMBTOOL=... -DTEMPLATE=mbtool.1.in -DOUT=mbtool.1 -P MbtoolManPage.cmake
# Each usage entry starts in column 0 ("db prune [--days N] ...   what it does");
# indented lines continue its description.

function(roff_text text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  # Lists of JSON keys have no blank; let the line break after a comma.
  string(REPLACE "\",\"" "\",\\:\"" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${MBTOOL} --help OUTPUT_VARIABLE help RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR help STREQUAL "")
  message(FATAL_ERROR "mbtool --help failed (${rc})")
endif()
# Kept out of the list splitting below: ";" and the brackets of CMake lists.
string(REPLACE ";" "@SC@" help "${help}")
string(REPLACE "[" "@LB@" help "${help}")
string(REPLACE "]" "@RB@" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(section "")
set(entries 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^usage: " OR line STREQUAL "")
    continue()
  endif()
  if(line MATCHES "^[^ ]")
    # A new command: its synopsis runs up to the first gap of two blanks.
    if(line MATCHES "^([^ ]+( [^ ]+)*)  +(.*)$")
      set(synopsis "${CMAKE_MATCH_1}")
      set(rest "${CMAKE_MATCH_3}")
    else()
      set(synopsis "${line}")
      set(rest "")
    endif()
    roff_text("${synopsis}" synopsis)
    string(APPEND section ".TP\n\\fBmbtool ${synopsis}\\fR\n")
    math(EXPR entries "${entries} + 1")
  else()
    string(STRIP "${line}" rest)
  endif()
  if(NOT rest STREQUAL "")
    roff_text("${rest}" rest)
    string(APPEND section "\\&${rest}\n")
  endif()
endforeach()
if(entries LESS 10)
  message(FATAL_ERROR "mbtool --help listed only ${entries} commands")
endif()

string(REPLACE "@SC@" ";" section "${section}")
string(REPLACE "@LB@" "[" section "${section}")
string(REPLACE "@RB@" "]" section "${section}")
file(READ ${TEMPLATE} page)
string(REPLACE "@MBTOOL_COMMANDS@" "${section}" page "${page}")
file(WRITE ${OUT}.tmp "${page}")
file(RENAME ${OUT}.tmp ${OUT})
