# Builds the web interface into OUT_DIR: `npm ci` when node_modules is missing,
# then `npm run build` with the vendor addresses as VITE_* variables. Each
# build folder has its own OUT_DIR, since builds may name different vendor
# addresses (the end-to-end build names the stand-in server).
#   cmake -DWEB_DIR=... -DOUT_DIR=... -DAPI_ORIGIN=... -DWEB_ORIGIN=... -DERROR_REPORTING_DSN=... -P WebBuild.cmake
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
execute_process(COMMAND ${NPM} run build -- --outDir ${OUT_DIR} WORKING_DIRECTORY ${WEB_DIR} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "npm run build failed in ${WEB_DIR}")
endif()
