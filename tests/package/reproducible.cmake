# Packs the Octave package twice more, a second apart, with the staging script
# STAGE in WORK, and requires the bytes of the build's tarball PACKAGE each time.
foreach(_run 1 2)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E sleep 1.1)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DWORK=${WORK}" "-DPACKAGE=${WORK}/again-${_run}.tar.gz" -P "${STAGE}"
                  RESULT_VARIABLE _failed)
  if(_failed)
    message(FATAL_ERROR "packing again failed")
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${PACKAGE}" "${WORK}/again-${_run}.tar.gz"
                  RESULT_VARIABLE _differ)
  if(_differ)
    message(FATAL_ERROR "packed again later, ${WORK}/again-${_run}.tar.gz differs from ${PACKAGE}")
  endif()
  file(REMOVE "${WORK}/again-${_run}.tar.gz")
endforeach()
message(STATUS "${PACKAGE}: the same bytes when packed again")
