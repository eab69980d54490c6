# Start-up, login, refusals, the state the window opens in, and closing. One source, built
# once per kind of host: a case runs only in the host that kelhost lays for it (STARTUP_HOST);
# what no option lays, each case writes into the host itself.
function(startup_host kind)
  keldorn_hosttest(test_startup_${kind} startup/test_startup.cpp HOST_OPTIONS ${ARGN} TIMEOUT 600)
  target_compile_definitions(test_startup_${kind} PRIVATE STARTUP_HOST="${kind}")
endfunction()

startup_host(plain)
startup_host(noastra --no-astra)
# With a display, so that the real splash window stays up until the manager ends it.
startup_host(nofirebird --no-firebird --no-bases --x)
startup_host(nobases --no-bases --dist-firebird --x)
startup_host(stopped --melvaris-stopped --ping-fails --firebird-stopped
  --firebird-version "LI-V3.0.11.33637 Firebird 3.0 сборка для Astra Linux Special Edition 1.8 x86_64")
startup_host(nomelvaris --no-melvaris)

# The real program on a real X server: the prompt typed into, the window's place, every tab.
find_package(X11 REQUIRED)
add_executable(wm_delete startup/wm_delete.c)
target_include_directories(wm_delete PRIVATE ${X11_INCLUDE_DIR})
target_link_libraries(wm_delete PRIVATE ${X11_LIBRARIES})
add_test(NAME keldorn_window
  COMMAND "${KELHOST}" --x --deb "${KELDORN_DEB}" --keep "${TEST_OUTPUT_DIR}"
          -- "${CMAKE_CURRENT_SOURCE_DIR}/startup/window.sh" "$<TARGET_FILE:wm_delete>" "${TEST_OUTPUT_DIR}")
set_tests_properties(keldorn_window PROPERTIES
  TIMEOUT 300 LABELS host ENVIRONMENT "${KELHOST_ENV}")

# The Qt login prompt itself, off screen: nothing of the system is touched.
add_executable(test_loginprompt startup/test_loginprompt.cpp)
target_link_libraries(test_loginprompt PRIVATE keldorn_app Qt5::Test)
target_include_directories(test_loginprompt PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../support)
add_test(NAME test_loginprompt COMMAND test_loginprompt)
set_tests_properties(test_loginprompt PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
