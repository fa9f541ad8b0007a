# Writes the manual page brainwick.1 (and brainwick.1.gz, as Debian ships
# it) from what the program itself prints for --help and --version, so the
# page never tells another story than the program. Run whenever the program
# is built anew, with PROGRAM (the program to ask), OUTPUT (the .1 file to
# write) and DESCRIPTION_FILE (the package's long description, the page's
# DESCRIPTION; the help's own line of description gives its NAME). The date
# is the build's, or SOURCE_DATE_EPOCH's for a build that must come out the
# same every time.
#
# The help has the layout QCommandLineParser gives it: a usage line, a line
# of description, "Options:" with each option's names in a column and its
# text after two blanks or more, wrapped lines further in, then "Exit
# codes:" with a number and its text. Help of any other shape stops the
# build here, rather than giving a page with parts missing.

cmake_minimum_required(VERSION 3.21)

foreach(var IN ITEMS PROGRAM OUTPUT DESCRIPTION_FILE)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "ManPage.cmake needs -D${var}=...")
    endif()
endforeach()

execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "${PROGRAM} --help failed: ${failed}")
endif()
execute_process(COMMAND "${PROGRAM}" --version OUTPUT_VARIABLE version RESULT_VARIABLE failed
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(failed OR NOT version MATCHES "^brainwick ([0-9][^ \n]*)$")
    message(FATAL_ERROR "${PROGRAM} --version answered \"${version}\"")
endif()
set(version "${CMAKE_MATCH_1}")
file(READ "${DESCRIPTION_FILE}" description)
string(STRIP "${description}" description)

# Text for roff: a backslash is written \e and a minus \- (what a reader
# types, not a hyphen), but in PROSE a hyphen stays one; a line starting
# with a dot or quote would be taken for a request.
function(roff out text)
    string(REPLACE "\\" "\\e" text "${text}")
    if(NOT ARGV2 STREQUAL "PROSE")
        string(REPLACE "-" "\\-" text "${text}")
    endif()
    string(REGEX REPLACE "^([.'])" "\\\\&\\1" text "${text}")
    string(REGEX REPLACE "\n([.'])" "\n\\\\&\\1" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# "-h, --help" and "--dir <DIR>": names in bold, the value in italics.
function(option_names out column)
    set(parts "")
    string(REPLACE ", " ";" names "${column}")
    foreach(name IN LISTS names)
        if(name MATCHES "^([^ ]+) <([^>]+)>$")
            roff(flag "${CMAKE_MATCH_1}")
            roff(value "${CMAKE_MATCH_2}")
            list(APPEND parts "\\fB${flag}\\fR \\fI${value}\\fR")
        else()
            roff(flag "${name}")
            list(APPEND parts "\\fB${flag}\\fR")
        endif()
    endforeach()
    list(JOIN parts ", " joined)
    set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# Lines as a list: the help's own semicolons are kept apart first.
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" help "${help}")
string(REGEX REPLACE "\n+$" "" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

set(section "")
set(summary "")
set(options "")
set(codes "")
# The entry being read, and where it goes once whole.
set(entry "")
macro(end_entry)
    if(NOT entry STREQUAL "")
        string(APPEND ${section} "${entry}\n")
        set(entry "")
    endif()
endmacro()
foreach(line IN LISTS lines)
    string(REPLACE "${semicolon}" ";" line "${line}")
    if(line STREQUAL "")
        continue()
    elseif(line MATCHES "^Usage: ")
        set(section usage)
    elseif(line STREQUAL "Options:" OR line STREQUAL "Exit codes:")
        end_entry()
        if(line STREQUAL "Options:")
            set(section options)
        else()
            set(section codes)
        endif()
    elseif(section STREQUAL "usage")
        set(summary "${line}")
        set(section "")
    elseif(section STREQUAL "options" AND line MATCHES "^  (-[^ ]*( <[^>]+>)?(, -[^ ]*( <[^>]+>)?)*)  +(.*)$")
        end_entry()
        set(text "${CMAKE_MATCH_5}")
        option_names(names "${CMAKE_MATCH_1}")
        roff(text "${text}")
        set(entry ".TP\n${names}\n${text}")
    elseif(section STREQUAL "codes" AND line MATCHES "^  ([0-9]+)  +(.*)$")
        end_entry()
        set(code "${CMAKE_MATCH_1}")
        roff(text "${CMAKE_MATCH_2}")
        set(entry ".TP\n.B ${code}\n${text}")
    elseif(NOT entry STREQUAL "" AND line MATCHES "^   +([^ ].*)$")
        # A wrapped line: the page reflows it with the one before.
        roff(text "${CMAKE_MATCH_1}")
        string(APPEND entry " ${text}")
    else()
        message(FATAL_ERROR "The help of ${PROGRAM} has a line the manual page cannot place:\n${line}")
    endif()
endforeach()
end_entry()
if(summary STREQUAL "" OR options STREQUAL "" OR codes STREQUAL "")
    message(FATAL_ERROR "The help of ${PROGRAM} lacks its description, options or exit codes")
endif()
# "Brainwick: a trivia bot ..." gives the page's one-line name.
if(NOT summary MATCHES "^Brainwick: (.*[^.])\\.?$")
    message(FATAL_ERROR "The help's description does not start with \"Brainwick: \": ${summary}")
endif()
roff(whatis "${CMAKE_MATCH_1}")
roff(description "${description}" PROSE)
roff(version_text "${version}")

string(TIMESTAMP date "%Y-%m-%d" UTC)
file(WRITE "${OUTPUT}"
".TH BRAINWICK 1 \"${date}\" \"brainwick ${version_text}\" \"User Commands\"
.SH NAME
brainwick \\- ${whatis}
.SH SYNOPSIS
.B brainwick
[\\fIoptions\\fR]
.SH DESCRIPTION
${description}
.SH OPTIONS
${options}.SH \"EXIT STATUS\"
${codes}.SH \"SEE ALSO\"
The operator's guide \\fIreadme.txt\\fR, installed in share/doc/brainwick
(\\fI/usr/share/doc/brainwick/readme.txt\\fR from the Debian package).
")

find_program(GZIP gzip)
if(GZIP)
    execute_process(COMMAND "${GZIP}" -9nc "${OUTPUT}" OUTPUT_FILE "${OUTPUT}.gz" RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "gzip failed on ${OUTPUT}")
    endif()
endif()
