# Connection settings, the backup choice, the manual backup and the restore, in the sandbox
# host with Debian's real gbak on the host's real databases. gbak-spy.sh puts a watcher in
# front of gbak (arguments of every process, gbak's standard input), spies.sh one in front
# of the service.
set(BACKUP_SPIES --setup "${CMAKE_SOURCE_DIR}/tests/support/gbak-spy.sh" --setup "${CMAKE_CURRENT_SOURCE_DIR}/backup/spies.sh")
keldorn_hosttest(test_backup_settings backup/test_settings.cpp TIMEOUT 1200)
keldorn_hosttest(test_backup_choice backup/test_choice.cpp TIMEOUT 1200)
keldorn_hosttest(test_backup_gbak backup/test_backup.cpp HOST_OPTIONS ${BACKUP_SPIES} TIMEOUT 1200)
keldorn_hosttest(test_backup_restore backup/test_restore.cpp HOST_OPTIONS ${BACKUP_SPIES} TIMEOUT 1200)
foreach(t test_backup_settings test_backup_choice test_backup_gbak test_backup_restore)
  # The tables of texts read better as plain (UTF-8) literals.
  target_compile_options(${t} PRIVATE -UQT_NO_CAST_FROM_ASCII)
endforeach()
