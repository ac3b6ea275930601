# Builds the web interface into dist/: `npm ci` when node_modules is missing,
# then `npm run build` with the vendor addresses as VITE_* variables.
#   cmake -DWEB_DIR=... -DAPI_ORIGIN=... -DWEB_ORIGIN=... -DERROR_REPORTING_DSN=... -P WebBuild.cmake
find_program(NPM npm REQUIRED)
if(NOT EXISTS ${WEB_DIR}/node_modules)
  execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "npm ci failed in ${WEB_DIR}")
  endif()
endif()
set(ENV{VITE_PELLORA_API_ORIGIN} "${API_ORIGIN}")
set(ENV{VITE_PELLORA_WEB_ORIGIN} "${WEB_ORIGIN}")
set(ENV{VITE_PELLORA_ERROR_REPORTING_DSN} "${ERROR_REPORTING_DSN}")
execute_process(COMMAND ${NPM} run build WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "npm run build failed in ${WEB_DIR}")
endif()
