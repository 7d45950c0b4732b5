# The updater's HTTPS client and the build settings of the release service.
find_package(CURL REQUIRED)
set(VF_UPDATE_API_HOST "api.github.com" CACHE STRING "Host (and :port) of the release service's API")
set(VF_RELEASE_REPOSITORY "vostrelan/ferrow" CACHE STRING "The program's release repository, owner/name")
set(VF_UPDATE_CA_FILE "" CACHE FILEPATH "PEM file of the certificates the updater trusts (empty: the system's)")
target_link_libraries(vf_updater PUBLIC CURL::libcurl)
target_compile_definitions(vf_updater PRIVATE
  VF_UPDATE_API_HOST="${VF_UPDATE_API_HOST}"
  VF_RELEASE_REPOSITORY="${VF_RELEASE_REPOSITORY}"
  VF_UPDATE_CA_FILE="${VF_UPDATE_CA_FILE}")
