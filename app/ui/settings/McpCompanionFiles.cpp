#include "McpCompanionFiles.h"

#include "McpCardBackend.h"
#include "McpCardWorker.h"

namespace dorvane {

namespace {

// Runs `work` in its turn on the worker and waits for it; on the worker
// itself it runs at once (waiting there would wait forever).
template <class F>
std::optional<std::invoke_result_t<F&>> inTurn(McpCardWorker& worker, F work) {
    if (worker.isWorkerThread()) return work();
    auto future = worker.submit(std::move(work));
    future.waitForFinished();
    if (future.resultCount() == 0) return std::nullopt;  // the worker stopped first
    return future.result();
}

}  // namespace

CompanionFiles::UninstallOutcome McpCompanionFiles::uninstallLauncher() {
    McpCardTooling& tooling = tooling_;
    const auto removed = inTurn(worker_, [&tooling] {
        UninstallOutcome outcome;
        if (const auto result = tooling.uninstallLauncher(); !result)
            outcome.error = QString::fromStdString(result.error().description());
        else
            outcome.removedSomething = *result;
        return outcome;
    });
    if (!removed) return {false, QStringLiteral("The program is shutting down.")};
    return *removed;
}

std::optional<std::string> McpCompanionFiles::launcherFolder() {
    McpCardTooling& tooling = tooling_;
    const auto folder = inTurn(worker_, [&tooling]() -> std::optional<std::string> {
        auto result = tooling.launcherDirectory();
        if (!result) return std::nullopt;
        return *result;
    });
    return folder.value_or(std::nullopt);
}

}  // namespace dorvane
