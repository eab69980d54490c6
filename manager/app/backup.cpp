// PENDING: handlers of this group are being written.
#include "exampleapp.h"
void ExampleApp::backupallbases() {}
void ExampleApp::backupbasefdb() {}
void ExampleApp::backupblobfdb() {}
void ExampleApp::backupbinfdb() {}
void ExampleApp::backupdocfdb() {}
void ExampleApp::createbackup() {}
void ExampleApp::restorebackup() {}
void ExampleApp::singlebox(QCheckBox *) {}
void ExampleApp::resetBackupChoice() {}
