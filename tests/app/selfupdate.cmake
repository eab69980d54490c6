# The manager's self-update: its rules alone, then against a real HTTPS update server that
# the tests start inside the sandbox host (selfupdate/server.sh), real wget and real dpkg.
keldorn_qtest(test_selfupdate_rules selfupdate/test_selfupdate_rules.cpp)

keldorn_hosttest(test_selfupdate selfupdate/test_selfupdate.cpp TIMEOUT 600)
# One probe waits out the 100 s time-out; a test of its own, so that it runs beside the others.
keldorn_hosttest(test_selfupdate_timeout selfupdate/test_selfupdate_timeout.cpp TIMEOUT 300)
foreach(name test_selfupdate test_selfupdate_timeout)
  target_compile_definitions(${name} PRIVATE
    SERVER_SH="${CMAKE_CURRENT_SOURCE_DIR}/selfupdate/server.sh" KELDORN_DEB="${KELDORN_DEB}")
endforeach()
