# Automatic backup: the cron line and the script as text, the script run as cron runs it, the
# real cron daemon, and the schedule tab's handlers.
keldorn_qtest(test_autobackup_script autobackup/test_autobackup_script.cpp)
target_include_directories(test_autobackup_script PRIVATE ${CMAKE_SOURCE_DIR}/tests/support)
# The run also on disks that fill up or go missing, and in a folder that the host's ordinary
# account owns, plants links in and races.
keldorn_hosttest(test_autobackup_run autobackup/test_autobackup_run.cpp HOST_OPTIONS --account --fresh-tmp)
target_compile_definitions(test_autobackup_run PRIVATE SWAPPER="$<TARGET_FILE:swapper>")
add_dependencies(test_autobackup_run swapper)
keldorn_hosttest(test_autobackup_cron autobackup/test_autobackup_cron.cpp)
keldorn_hosttest(test_autobackup_handlers autobackup/test_autobackup_handlers.cpp)
