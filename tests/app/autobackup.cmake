# Automatic backup: the cron line and the script as text, the script run as cron runs it, the
# real cron daemon, and the schedule tab's handlers.
keldorn_qtest(test_autobackup_script autobackup/test_autobackup_script.cpp)
keldorn_hosttest(test_autobackup_run autobackup/test_autobackup_run.cpp)
keldorn_hosttest(test_autobackup_cron autobackup/test_autobackup_cron.cpp)
keldorn_hosttest(test_autobackup_handlers autobackup/test_autobackup_handlers.cpp)
