# The response key is a deployment secret: it never lives in the repository.
# A release build passes -DKAVIO_RESPONSE_KEY=...; otherwise the first
# configure writes a random key into the build folder and later configures
# keep it, so the host and the stand-in service always agree.
set(KAVIO_RESPONSE_KEY_FILE "${CMAKE_BINARY_DIR}/response_key" CACHE INTERNAL "")

if(KAVIO_RESPONSE_KEY)
  if(NOT KAVIO_RESPONSE_KEY MATCHES "^[a-z0-9]+$")
    message(FATAL_ERROR "KAVIO_RESPONSE_KEY must be 8 lower-case letters or digits")
  endif()
  string(LENGTH "${KAVIO_RESPONSE_KEY}" _kavio_key_len)
  if(NOT _kavio_key_len EQUAL 8)
    message(FATAL_ERROR "KAVIO_RESPONSE_KEY must be 8 lower-case letters or digits")
  endif()
  set(_kavio_key "${KAVIO_RESPONSE_KEY}")
elseif(EXISTS "${KAVIO_RESPONSE_KEY_FILE}")
  file(READ "${KAVIO_RESPONSE_KEY_FILE}" _kavio_key)
  string(STRIP "${_kavio_key}" _kavio_key)
else()
  string(RANDOM LENGTH 8 ALPHABET "abcdefghijklmnopqrstuvwxyz0123456789" _kavio_key)
endif()

# Written with owner-only permissions; compared first so an unchanged key
# does not trigger rebuilds.
set(_kavio_key_old "")
if(EXISTS "${KAVIO_RESPONSE_KEY_FILE}")
  file(READ "${KAVIO_RESPONSE_KEY_FILE}" _kavio_key_old)
endif()
if(NOT _kavio_key_old STREQUAL _kavio_key)
  file(WRITE "${KAVIO_RESPONSE_KEY_FILE}" "${_kavio_key}")
  file(CHMOD "${KAVIO_RESPONSE_KEY_FILE}" PERMISSIONS OWNER_READ OWNER_WRITE)
endif()
unset(_kavio_key)
unset(_kavio_key_old)
