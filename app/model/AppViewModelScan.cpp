// The scan side of the model: start, pause, resume, stop, sleep and wake,
// and the cloud-file question. Until the scan run is wired in, these keep
// the published scan state idle.
#include "AppViewModel.h"

namespace dorvane {

void AppViewModel::startScan() {
    if (isScanning_ || isStoppingScan_ || trashJobRunning_) return;
    refreshSources();
    // The scan run starts here.
}

void AppViewModel::pauseScan() {}

void AppViewModel::resumeScan() {}

void AppViewModel::stopScan() {}

void AppViewModel::resumeInterruptedScan() {}

void AppViewModel::dismissWakeResumePrompt() {}

void AppViewModel::resolveCloudFilesPrompt(CloudFilesPromptAction) {}

}  // namespace dorvane
