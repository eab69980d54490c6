# The reliability table: every folder, file and password the administrator can give, through
# hostile values and injected faults, in one suite (reliability/test_reliability.cpp).
# host.sh keeps what gbak got on its standard input and gives tar a switch to fail.
keldorn_hosttest(test_reliability reliability/test_reliability.cpp
  HOST_OPTIONS --setup ${CMAKE_CURRENT_SOURCE_DIR}/reliability/host.sh)
set_tests_properties(test_reliability PROPERTIES TIMEOUT 600)
target_compile_options(test_reliability PRIVATE -UQT_NO_CAST_FROM_ASCII)
