# The reliability table: every folder, file and password the administrator can give, through
# hostile values and injected faults, in one suite (reliability/test_reliability.cpp).
# gbak-spy.sh keeps what gbak got on its standard input, host.sh gives tar a switch to fail.
keldorn_hosttest(test_reliability reliability/test_reliability.cpp
  HOST_OPTIONS --setup "${CMAKE_SOURCE_DIR}/tests/support/gbak-spy.sh"
               --setup "${CMAKE_CURRENT_SOURCE_DIR}/reliability/host.sh"
  TIMEOUT 1500)
target_compile_options(test_reliability PRIVATE -UQT_NO_CAST_FROM_ASCII)

# Its second axis: the state of each place, when another account controls it (--account), on
# the disks an administrator uses.
# --stick: a real exFAT stick of the teacher's (exfat-fuse on a loop device). --fresh-tmp: what
# a row finds in /var/tmp afterwards is the host's alone, not what the machine did there meanwhile.
keldorn_hosttest(test_reliability_places reliability/test_places.cpp HOST_OPTIONS --account --stick --fresh-tmp
  TIMEOUT 1800)
set_tests_properties(test_reliability_places PROPERTIES
  ENVIRONMENT "${KELHOST_ENV};SWAPPER=$<TARGET_FILE:swapper>")
add_dependencies(test_reliability_places swapper)
target_compile_options(test_reliability_places PRIVATE -UQT_NO_CAST_FROM_ASCII)

# The stick pulled out (its FUSE daemon killed) during an operation onto it: the dead stick
# cannot come back, so each row has a host of its own.
keldorn_hosttest(test_reliability_stick reliability/test_stick_pulled.cpp HOST_OPTIONS --account --stick
  ROWS operationsLogKeepsTheSystemsText "pulledOut:log export" "pulledOut:backup"
  TIMEOUT 600)
target_compile_options(test_reliability_stick PRIVATE -UQT_NO_CAST_FROM_ASCII)
# A path chosen in a dialog whose name is not text (not UTF-8), with an account's twin link
# under the name its text encodes back to.
keldorn_hosttest(test_reliability_names reliability/test_names.cpp HOST_OPTIONS --account TIMEOUT 600)
target_compile_options(test_reliability_names PRIVATE -UQT_NO_CAST_FROM_ASCII)

# gbak attacked while it runs by a process of the account firebird (intruder.c, run as that
# account): the manual backup, the restore and the real nightly script.
add_executable(intruder reliability/intruder.c)
keldorn_hosttest(test_gbak_reach reliability/test_gbak_reach.cpp)
target_compile_definitions(test_gbak_reach PRIVATE INTRUDER="$<TARGET_FILE:intruder>")
add_dependencies(test_gbak_reach intruder)
target_compile_options(test_gbak_reach PRIVATE -UQT_NO_CAST_FROM_ASCII)
