// PENDING: handlers of this group are being written.
#include "exampleapp.h"
void ExampleApp::autodirchange() {}
void ExampleApp::startautobackup() {}
void ExampleApp::stopautobackup() {}
