# Run by CPack after the install into its staging folder, before the
# package is built: the copyright file and the changelog that Debian wants
# in /usr/share/doc/brainwick. The changelog is compressed as Debian's
# tools do it (gzip -9n: no name, no time stamp).
set(doc "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/usr/share/doc/brainwick")
if(NOT IS_DIRECTORY "${doc}")
    message(FATAL_ERROR "The package's documentation folder is not where it should be: ${doc}")
endif()
file(COPY "${CPACK_BRAINWICK_PACKAGING}/copyright" DESTINATION "${doc}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# One entry per version; its date is the build's, or SOURCE_DATE_EPOCH's
# for a build that must come out the same every time.
string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(WRITE "${doc}/changelog"
"brainwick (${CPACK_PACKAGE_VERSION}) unstable; urgency=medium

  * Brainwick ${CPACK_PACKAGE_VERSION}, packaged for Debian and Ubuntu.

 -- ${CPACK_PACKAGE_CONTACT}  ${date}
")
find_program(GZIP gzip REQUIRED)
execute_process(COMMAND "${GZIP}" -9nf "${doc}/changelog" RESULT_VARIABLE failed)
if(failed)
    message(FATAL_ERROR "gzip failed on ${doc}/changelog")
endif()
file(CHMOD "${doc}/changelog.gz" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
