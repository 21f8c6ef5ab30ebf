# cmake -DINSTALLABLE=ON|OFF -DKEY=... -P ResolveUpdateKey.cmake
# Prints the update key a build with these settings gets, or stops with the
# configuration's error.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/UpdatePublicKey.cmake)
brastovel_resolve_update_public_key("${INSTALLABLE}" "${KEY}" key)
message("built-in key: ${key}")
