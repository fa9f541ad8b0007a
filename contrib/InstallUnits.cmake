# Installs the systemd user units with ExecStart naming the program where
# this install puts it, in the folder the user's service manager searches
# for that prefix: PREFIX/share/systemd/user for a prefix inside the home
# folder (so ~/.local/share/systemd/user for PREFIX=$HOME/.local),
# PREFIX/lib/systemd/user otherwise (/usr/lib/systemd/user,
# /usr/local/lib/systemd/user). Run by `cmake --install`, which sets
# CMAKE_INSTALL_PREFIX, with BRAINWICK_UNIT_SOURCES and BRAINWICK_BINDIR
# set before it; DESTDIR stages the files without changing what they say.

cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE prefix)
string(REGEX REPLACE "(.)/+$" "\\1" prefix "${prefix}")

set(home "$ENV{HOME}")
set(in_home FALSE)
if(IS_ABSOLUTE "${home}")
    cmake_path(NORMAL_PATH home)
    string(REGEX REPLACE "/+$" "" home "${home}")
    if(NOT home STREQUAL "")
        string(FIND "${prefix}/" "${home}/" at)
        if(at EQUAL 0)
            set(in_home TRUE)
        endif()
    endif()
endif()
if(in_home)
    set(unit_dir "${prefix}/share/systemd/user")
else()
    set(unit_dir "${prefix}/lib/systemd/user")
endif()

# The program's path as one word of a unit's command line: a path the unit
# file cannot carry is refused, and the characters systemd reads specially
# are escaped ("%" starts a specifier, "$" a variable, "\" an escape, and
# blanks or quotes split the word).
set(program "${prefix}/${BRAINWICK_BINDIR}/brainwick")
if(program MATCHES "[\n\r\t]")
    message(FATAL_ERROR "The program's path cannot be written into a systemd unit: ${program}")
endif()
set(word "${program}")
string(REPLACE "\\" "\\\\" word "${word}")
string(REPLACE "\"" "\\\"" word "${word}")
string(REPLACE "%" "%%" word "${word}")
string(REPLACE "$" "$$" word "${word}")
if(word MATCHES "[ '\"\\\\;]")
    set(word "\"${word}\"")
endif()
set(BRAINWICK_PROGRAM "${word}")

foreach(unit IN ITEMS brainwick.service brainwick@.service)
    set(target "$ENV{DESTDIR}${unit_dir}/${unit}")
    message(STATUS "Installing: ${target}")
    configure_file("${BRAINWICK_UNIT_SOURCES}/${unit}.in" "${target}" @ONLY)
    file(CHMOD "${target}" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
endforeach()
