// PENDING: handlers of this group are being written.
#include "exampleapp.h"
void ExampleApp::changeqvtdist() {}
void ExampleApp::resetchangearchqvt() {}
void ExampleApp::startqvtupdate() {}
void ExampleApp::changezqdist() {}
void ExampleApp::resetchangearchzq() {}
void ExampleApp::startzqupdate() {}
