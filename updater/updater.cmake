# The updater's HTTPS client and the build settings of the release service.
if(CMAKE_CROSSCOMPILING)
  # libcurl's header is the same for every system; a cross build takes the build machine's.
  find_path(VF_CURL_HEADERS curl/curl.h PATHS /usr/include/${CMAKE_LIBRARY_ARCHITECTURE} /usr/include/x86_64-linux-gnu
    NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  file(COPY ${VF_CURL_HEADERS}/curl DESTINATION ${CMAKE_BINARY_DIR}/curl-headers)
  add_library(CURL::libcurl INTERFACE IMPORTED)
  set_target_properties(CURL::libcurl PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/curl-headers)
else()
  find_package(CURL REQUIRED)
endif()
set(VF_UPDATE_API_HOST "api.github.com" CACHE STRING "Host (and :port) of the release service's API")
set(VF_RELEASE_REPOSITORY "vostrelan/ferrow" CACHE STRING "The program's release repository, owner/name")
set(VF_UPDATE_CA_FILE "" CACHE FILEPATH "PEM file of the certificates the updater trusts (empty: the system's)")
if(WIN32)
  set(vf_curl_default "libcurl-x64.dll")
elseif(APPLE)
  set(vf_curl_default "libcurl.4.dylib")
else()
  set(vf_curl_default "libcurl.so.4")
endif()
set(VF_CURL_LIBRARY "${vf_curl_default}" CACHE STRING "File name of libcurl, loaded when the updater makes its first request")
# Only libcurl's header: the library itself is loaded at run time (download.cpp).
target_include_directories(vf_updater PRIVATE $<TARGET_PROPERTY:CURL::libcurl,INTERFACE_INCLUDE_DIRECTORIES>)
target_compile_definitions(vf_updater PRIVATE
  VF_UPDATE_API_HOST="${VF_UPDATE_API_HOST}"
  VF_RELEASE_REPOSITORY="${VF_RELEASE_REPOSITORY}"
  VF_UPDATE_CA_FILE="${VF_UPDATE_CA_FILE}"
  VF_CURL_LIBRARY="${VF_CURL_LIBRARY}")
