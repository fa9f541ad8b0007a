# Installs the systemd user units with ExecStart naming the program where
# this install puts it. Their folder: BRAINWICK_UNIT_DIR when the operator
# names one (absolute, or relative to the prefix);
# ~/.local/share/systemd/user for PREFIX=$HOME/.local, where the user's
# service manager looks for a user's own units; PREFIX/lib/systemd/user
# for any other prefix (/usr/lib/systemd/user, /usr/local/lib/systemd/user).
# Run by `cmake --install` or `cmake -P cmake_install.cmake`, which set
# CMAKE_INSTALL_PREFIX, with BRAINWICK_UNIT_SOURCES, BRAINWICK_BINDIR and
# BRAINWICK_UNIT_DIR set before it; DESTDIR stages the files without
# changing what they say or what the install manifest records.

cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_PREFIX NORMALIZE OUTPUT_VARIABLE prefix)
string(REGEX REPLACE "(.)/+$" "\\1" prefix "${prefix}")

set(home "$ENV{HOME}")
if(IS_ABSOLUTE "${home}")
    cmake_path(NORMAL_PATH home)
    string(REGEX REPLACE "(.)/+$" "\\1" home "${home}")
else()
    set(home "")
endif()

if(NOT "${BRAINWICK_UNIT_DIR}" STREQUAL "")
    cmake_path(ABSOLUTE_PATH BRAINWICK_UNIT_DIR BASE_DIRECTORY "${prefix}" NORMALIZE OUTPUT_VARIABLE unit_dir)
    string(REGEX REPLACE "(.)/+$" "\\1" unit_dir "${unit_dir}")
elseif(NOT home STREQUAL "" AND prefix STREQUAL "${home}/.local")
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
    # As file(INSTALL) records its files: where they will be, not where a
    # package build stages them, so that the manifest serves an uninstall.
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${unit_dir}/${unit}")
endforeach()

# Where the units went is the one thing about this install the operator
# has to act on: `systemctl --user enable` needs a folder the user's
# service manager searches (its fixed list; a $HOME prefix is not on it).
if("$ENV{DESTDIR}" STREQUAL "")
    message(STATUS "The systemd user units are in ${unit_dir}")
else()
    message(STATUS "The systemd user units are in ${unit_dir} (staged under $ENV{DESTDIR})")
endif()
set(searched /etc/xdg/systemd/user /etc/systemd/user /run/systemd/user /usr/local/share/systemd/user
             /usr/share/systemd/user /usr/local/lib/systemd/user /usr/lib/systemd/user)
if(NOT home STREQUAL "")
    list(APPEND searched "${home}/.config/systemd/user" "${home}/.local/share/systemd/user")
endif()
list(FIND searched "${unit_dir}" at)
if(at EQUAL -1)
    message(STATUS "The user's systemd does not look for units there: link them into ~/.config/systemd/user, "
                   "or name that folder with UNITDIR= (make install) or -DBRAINWICK_UNIT_DIR= (cmake)")
endif()
