# The Ed25519 public key built into the programs as the default of
# UpdatePublicKey (installation.ini). A development build defaults to the key
# of tools/dev-keys, whose secret half is public, so that the stand-in's
# updates install; a build meant for installation must name the publisher's
# key, or a missing UpdatePublicKey would trust anyone.

set(BRASTOVEL_DEV_UPDATE_PUBLIC_KEY 2880e720e9dc9f70406af9f7979eb19bc3f595dbf8ab7f2751077736ebb6d63a)

# Sets out_var to the key to build in; stops the configuration when an
# installable build has no usable publisher's key.
function(brastovel_resolve_update_public_key installable key out_var)
  string(TOLOWER "${key}" key)
  if(installable)
    if(key STREQUAL "")
      message(FATAL_ERROR "An installable build (BRASTOVEL_INSTALLABLE=ON) needs the publisher's key: "
                          "-DBRASTOVEL_UPDATE_PUBLIC_KEY=<64 hex digits, printed by tarnwick-publish make-key>")
    endif()
    if(key STREQUAL BRASTOVEL_DEV_UPDATE_PUBLIC_KEY)
      message(FATAL_ERROR "BRASTOVEL_UPDATE_PUBLIC_KEY is the development key, whose secret half is public; "
                          "an installable build needs the publisher's key")
    endif()
  elseif(key STREQUAL "")
    set(key ${BRASTOVEL_DEV_UPDATE_PUBLIC_KEY})
  endif()
  if(NOT key MATCHES "^[0-9a-f]+$")
    message(FATAL_ERROR "BRASTOVEL_UPDATE_PUBLIC_KEY must be 64 hex digits: ${key}")
  endif()
  string(LENGTH "${key}" length)
  if(NOT length EQUAL 64)
    message(FATAL_ERROR "BRASTOVEL_UPDATE_PUBLIC_KEY must be 64 hex digits: ${key}")
  endif()
  set(${out_var} ${key} PARENT_SCOPE)
endfunction()
