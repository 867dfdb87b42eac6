# Run at install time (pad_install_debug_symbols): installs the debug
# information of PAD_DEBUG_FILE as <prefix>/lib/debug/.build-id/NN/REST.debug,
# NNREST its build id (which stripping and setting the RUNPATH keep).
# PAD_DEBUG_SCRATCH is a scratch file.
execute_process(COMMAND "${PAD_READELF}" -n "${PAD_DEBUG_FILE}"
  OUTPUT_VARIABLE notes COMMAND_ERROR_IS_FATAL ANY)
if(NOT notes MATCHES "Build ID: ([0-9a-f][0-9a-f])([0-9a-f]+)")
  message(FATAL_ERROR "${PAD_DEBUG_FILE} has no build id")
endif()
set(id_dir ${CMAKE_MATCH_1})
set(id_rest ${CMAKE_MATCH_2})
get_filename_component(scratch_dir "${PAD_DEBUG_SCRATCH}" DIRECTORY)
file(MAKE_DIRECTORY "${scratch_dir}")
execute_process(COMMAND "${PAD_OBJCOPY}" --only-keep-debug --compress-debug-sections
  "${PAD_DEBUG_FILE}" "${PAD_DEBUG_SCRATCH}" COMMAND_ERROR_IS_FATAL ANY)
file(INSTALL "${PAD_DEBUG_SCRATCH}" DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/debug/.build-id/${id_dir}"
  RENAME "${id_rest}.debug" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
