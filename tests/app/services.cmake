# Service control and the Melvaris watchdog.
keldorn_hosttest(test_services services/test_services.cpp services/servicehost.h)
keldorn_hosttest(test_watchdog services/test_watchdog.cpp services/servicehost.h)
