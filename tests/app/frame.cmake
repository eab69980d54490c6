# The real progress window around a long operation (Xvfb inside the host, so kelbusy runs).
keldorn_hosttest(test_progressframe frame/test_progressframe.cpp HOST_OPTIONS --x)

# One operation at a time and what a dead one left off: the real lock, the real nightly script,
# the manager's operations in a second process that is killed as a crash kills it.
keldorn_hosttest(test_serverhold frame/test_serverhold.cpp)
target_compile_options(test_serverhold PRIVATE -UQT_NO_CAST_FROM_ASCII)
