// PENDING: handlers of this group are being written.
#include "exampleapp.h"
void ExampleApp::stopmelvaris() {}
void ExampleApp::startmelvaris() {}
void ExampleApp::stopfirebird() {}
void ExampleApp::startfirebird() {}
void ExampleApp::editzqsetting() {}
void ExampleApp::savelogs() {}
