# Database update and Melvaris update. The rules (versions from archive names, installer
# edits, what becomes of unpacked files) are tested alone; the two updates run in the sandbox
# host against archives that the tests pack with the real zip and tar, as root or as the
# ordinary account teacher, whose installers write down what they were given and found.
keldorn_qtest(test_update_rules updates/test_update_rules.cpp)
keldorn_hosttest(test_qvtupdate updates/test_qvtupdate.cpp updates/updatecase.h HOST_OPTIONS --account)
keldorn_hosttest(test_zqupdate updates/test_zqupdate.cpp updates/updatecase.h HOST_OPTIONS --account)
