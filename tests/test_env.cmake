# test_env.cmake: the folders of the CTest fixture test_env (see
# CMakeLists.txt), made afresh or removed:
#   cmake -D dir=FOLDER -D step=setup|cleanup -P test_env.cmake
if(NOT dir OR NOT step MATCHES "^(setup|cleanup)$")
  message(FATAL_ERROR "usage: cmake -D dir=FOLDER -D step=setup|cleanup -P test_env.cmake")
endif()
# What an earlier run left, when it was stopped before its clean-up, goes too.
file(REMOVE_RECURSE "${dir}")
if(step STREQUAL "setup")
  file(MAKE_DIRECTORY "${dir}/runtime" "${dir}/tmp" "${dir}/shader-cache")
  file(CHMOD "${dir}/runtime" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endif()
