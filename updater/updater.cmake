# The updater's HTTPS client and the build settings of the release service.
set(VF_UPDATE_API_HOST "api.github.com" CACHE STRING "Host (and :port) of the release service's API")
set(VF_RELEASE_REPOSITORY "vostrelan/ferrow" CACHE STRING "The program's release repository, owner/name")
set(VF_UPDATE_CA_FILE "" CACHE FILEPATH "PEM file of the certificates the updater trusts (empty: the system's)")
target_compile_definitions(vf_updater PRIVATE
  VF_UPDATE_API_HOST="${VF_UPDATE_API_HOST}"
  VF_RELEASE_REPOSITORY="${VF_RELEASE_REPOSITORY}"
  VF_UPDATE_CA_FILE="${VF_UPDATE_CA_FILE}")
if(WIN32)
  # WinHTTP is part of the system; crypt32 checks a chain against the CA file's certificates.
  target_link_libraries(vf_updater PUBLIC winhttp crypt32)
else()
  find_package(CURL REQUIRED)
  if(APPLE)
    set(vf_curl_default "libcurl.4.dylib")
  else()
    set(vf_curl_default "libcurl.so.4")
  endif()
  set(VF_CURL_LIBRARY "${vf_curl_default}" CACHE STRING "File name of libcurl, loaded when the updater makes its first request")
  # Only libcurl's header: the library itself is loaded at run time (download_posix.cpp).
  target_include_directories(vf_updater PRIVATE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(vf_updater PRIVATE VF_CURL_LIBRARY="${VF_CURL_LIBRARY}")
endif()
