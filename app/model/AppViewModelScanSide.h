#pragma once
// The scan side's private state, shared by AppViewModelScan.cpp and
// AppViewModelInterruptions.cpp. Not for any other file.
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "AppViewModel.h"
#include "MainThreadExecutor.h"
#include "MemoryProbe.h"
#include "PowerAssertion.h"
#include "ScanEnumerator.h"
#include "ScanPauseController.h"
#include "ScanPipeline.h"
#include "ScanRun.h"
#include "SleepWakeSource.h"

namespace dorvane {

namespace scanside {

class ExecutorScanHops final : public ScanHops {
public:
    explicit ExecutorScanHops(MainThreadExecutor& executor) : executor_(executor) {}
    void post(std::function<void()> step) override { executor_.post(std::move(step)); }
    bool runAndWait(std::function<void()> step) override { return executor_.runAndWait(std::move(step)); }

private:
    MainThreadExecutor& executor_;
};

// One scan's thread and whether its run has returned.
struct ScanThread {
    std::shared_ptr<std::atomic<bool>> ended = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread;
};

}  // namespace scanside

// Everything of the scan side that the views never see.
struct AppViewModel::ScanSide {
    // The seams the services left out, owned here.
    std::unique_ptr<ScanEnumerator> ownEnumerator;
    std::unique_ptr<ScanPipeline> ownPipeline;
    std::unique_ptr<MemoryProbe> ownMemoryProbe;
    std::unique_ptr<PowerAssertion> ownPowerAssertion;
    std::unique_ptr<SleepWakeSource> ownSleepWakeSource;
    // The seams in use (the services' or the ones above).
    ScanEnumerator* enumerator = nullptr;
    ScanPipeline* pipeline = nullptr;
    const MemoryProbe* memoryProbe = nullptr;
    PowerAssertion* powerAssertion = nullptr;
    SleepWakeSource* sleepWakeSource = nullptr;

    std::shared_ptr<ScanPauseController> pauseController = std::make_shared<ScanPauseController>();
    std::unique_ptr<ScanDelegate> delegate;
    std::unique_ptr<scanside::ExecutorScanHops> hops;
    std::unique_ptr<scanside::ScanThread> thread;                    // the running (or last) scan
    std::vector<std::unique_ptr<scanside::ScanThread>> windingDown;  // stopped, not yet joined
    // The waiting scan's one-shot answer while the cloud-file question is open.
    std::shared_ptr<std::promise<CloudFilesPromptAction>> cloudFilesPromptContinuation;
    std::uint64_t peakResidentBytes = 0;
    std::uint64_t peakFootprintBytes = 0;
    double lastMemorySampleUptime = 0;
    std::unique_ptr<ModelTimer> autoResumeTimer;
    int autoResumeWaits = 0;
    bool autoResumeStartsScan = false;  // a user's resume waits, then starts the scan itself
};

}  // namespace dorvane
