# Runs the generator twice with the same options and the same day and fails
# unless both runs wrote the same database and tariff file, byte for byte.
# The benchmark compares runs on copies of one generated database, but its
# figures are only comparable across machines and days if the data is the
# same. Called by CTest with GENERATE, SCHEMA and DIR.
file(REMOVE_RECURSE "${DIR}")
file(MAKE_DIRECTORY "${DIR}")
foreach(run 1 2)
  execute_process(
    COMMAND "${GENERATE}" --schema "${SCHEMA}" --db "${DIR}/run${run}.mdb" --tariff "${DIR}/run${run}.txt"
            --treatments 20000 --kassen 60 --services 150 --today 2024-03-15 --tarife-index yes
    RESULT_VARIABLE status OUTPUT_QUIET)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "generate failed (${status})")
  endif()
endforeach()
foreach(kind mdb txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${DIR}/run1.${kind}" "${DIR}/run2.${kind}"
                  RESULT_VARIABLE different)
  if(different)
    message(FATAL_ERROR "two runs with the same options wrote different .${kind} files")
  endif()
endforeach()
