# EXACT_FLAGS, EXACT_FLAGS_X86_32 and EXACT_FLAGS_MSVC, as lists, from their
# one source, exact_flags.mk (KERNELS_EXACT_FLAGS_FILE, cmake/BuildList.cmake).
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KERNELS_EXACT_FLAGS_FILE}")
file(STRINGS "${KERNELS_EXACT_FLAGS_FILE}" _exact_lines REGEX "^EXACT_FLAGS[A-Z0-9_]* :=")
foreach(_line IN LISTS _exact_lines)
  string(REGEX MATCH "^(EXACT_FLAGS[A-Z0-9_]*) := (.*)$" _matched "${_line}")
  separate_arguments(${CMAKE_MATCH_1} UNIX_COMMAND "${CMAKE_MATCH_2}")
endforeach()
