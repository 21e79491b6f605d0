# SPDX-License-Identifier: MIT
# run_fuzzer.cmake: one fuzz target for a bounded time with a fixed seed,
# from a fresh corpus, so that a run depends only on the seed and the
# committed seed inputs (corpus/ and the reader's test fixtures):
#   cmake -Dfuzzer=EXE -Dname=NAME -Dseconds=S -Dout=BUILD_DIR -Dsource=FUZZ_DIR
#         -Dfixtures=OBJ_DIR -P run_fuzzer.cmake
set(corpus "${out}/${name}.corpus")
set(log "${out}/${name}.log")
file(REMOVE_RECURSE "${corpus}")
file(MAKE_DIRECTORY "${corpus}")
execute_process(
  COMMAND "${fuzzer}" -seed=1 "-max_total_time=${seconds}" -max_len=4096 -timeout=10
    "-dict=${source}/obj.dict" "-artifact_prefix=${out}/${name}-" -print_final_stats=1
    "${corpus}" "${source}/corpus" "${fixtures}"
  OUTPUT_FILE "${log}" ERROR_FILE "${log}" RESULT_VARIABLE status)
file(STRINGS "${log}" lines)
if(NOT status EQUAL 0)
  list(LENGTH lines count)
  math(EXPR first "${count} - 40")
  if(first LESS 0)
    set(first 0)
  endif()
  list(SUBLIST lines ${first} 40 tail)
  list(JOIN tail "\n" tail)
  message(FATAL_ERROR "${tail}\nfuzz: ${name} FAILED (log: ${log}). The input is in ${out}/ (${name}-crash-*, "
    "-leak-*, -timeout-*); once fixed, commit it to fuzz/regressions/.")
endif()
set(runs "?")
foreach(line IN LISTS lines)
  if(line MATCHES "^stat::number_of_executed_units: *([0-9]+)")
    set(runs "${CMAKE_MATCH_1}")
  endif()
endforeach()
message("fuzz: ${name}: ${runs} inputs in ${seconds} s, no failure")
