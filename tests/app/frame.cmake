# The real progress window around a long operation (Xvfb inside the host, so kelbusy runs).
keldorn_hosttest(test_progressframe frame/test_progressframe.cpp HOST_OPTIONS --x)
