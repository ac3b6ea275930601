# The outside addresses a build talks to. Production builds keep the https
# defaults; test builds may point them at http://127.0.0.1:PORT.
set(PELLORA_API_ORIGIN "https://api.pellora.example" CACHE STRING "Origin of the vendor's API server")
set(PELLORA_WEB_ORIGIN "https://pellora.example" CACHE STRING "Origin of the vendor's web site")
set(PELLORA_DOWNLOAD_ORIGIN "https://dl.pellora.example" CACHE STRING "Origin of the vendor's download server (update feed)")
set(PELLORA_ERROR_REPORTING_DSN "" CACHE STRING "Project address of the page's error-reporting client; empty: not started")
set(PELLORA_UPDATE_PUBKEY "" CACHE STRING "Base64 of the minisign public key file that update downloads are checked against")
set(PELLORA_PRIVILEGE_LAUNCHER "/usr/bin/pkexec" CACHE STRING
  "What runs the update's install step as root when the program's folder needs administrator rights")
# Development builds load the page from the web project's dev server (npm run dev).
option(PELLORA_DEV_SERVER "Load the page from http://127.0.0.1:1420 instead of the embedded files" OFF)
if(PELLORA_DEV_SERVER)
  set(PELLORA_DEV_SERVER_ORIGIN "http://127.0.0.1:1420")
else()
  set(PELLORA_DEV_SERVER_ORIGIN "")
endif()
