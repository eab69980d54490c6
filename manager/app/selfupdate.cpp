// PENDING: handlers of this group are being written.
#include "exampleapp.h"
void ExampleApp::upgrade() {}
