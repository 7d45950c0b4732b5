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
# The release description is read with nlohmann/json, header-only (Debian's
# nlohmann-json3-dev). A cross build takes the same headers from the host's
# package, but its compiler is shown only the library's own folder, linked
# into the build tree: no other header of the host's /usr/include.
find_package(nlohmann_json 3.10 REQUIRED PATHS /usr NO_CMAKE_FIND_ROOT_PATH)
if(CMAKE_CROSSCOMPILING)
  get_target_property(vf_json_include nlohmann_json::nlohmann_json INTERFACE_INCLUDE_DIRECTORIES)
  list(GET vf_json_include 0 vf_json_include)
  set(vf_json_folder ${CMAKE_BINARY_DIR}/generated/json)
  file(MAKE_DIRECTORY ${vf_json_folder})
  file(CREATE_LINK ${vf_json_include}/nlohmann ${vf_json_folder}/nlohmann SYMBOLIC)
  target_include_directories(vf_updater SYSTEM PRIVATE ${vf_json_folder})
else()
  target_link_libraries(vf_updater PRIVATE nlohmann_json::nlohmann_json)
endif()
