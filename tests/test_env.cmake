# SPDX-License-Identifier: MIT
# test_env.cmake: the private folder of the CTest fixture test_env (see
# tests/CMakeLists.txt), made afresh with mode 0700 or removed:
#   cmake -D dir=FOLDER -D step=setup|cleanup -P test_env.cmake
if(NOT dir OR NOT step MATCHES "^(setup|cleanup)$")
  message(FATAL_ERROR "usage: cmake -D dir=FOLDER -D step=setup|cleanup -P test_env.cmake")
endif()
# What an earlier run left, when it was stopped before its clean-up, goes too.
file(REMOVE_RECURSE "${dir}")
if(step STREQUAL "setup")
  # The name lies in a shared temporary folder: one that is still there is
  # not ours, and is never used.
  if(EXISTS "${dir}")
    message(FATAL_ERROR "${dir} is there and is not ours to remove; reconfigure the build to draw another name")
  endif()
  file(MAKE_DIRECTORY "${dir}")
  file(CHMOD "${dir}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  file(MAKE_DIRECTORY "${dir}/runtime" "${dir}/tmp" "${dir}/shader-cache")
  file(CHMOD "${dir}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endif()
