#include "SettingsViewRegistration.h"

#include "CodexConfigPicker.h"
#include "FileDialogFolderPicker.h"
#include "McpCardServices.h"
#include "McpCompanionFiles.h"
#include "McpToolsCard.h"
#include "ViewFactories.h"

namespace dorvane {

void registerSettingsView(SettingsStore& store) {
    // Kept for the life of the program, like the store.
    static FileDialogFolderPicker picker(store);
    static NoCompanionFiles companion;
    registerSettingsView(SettingsViewServices{store, picker, companion, {}});
}

void registerSettingsView(SettingsStore& store, FileRevealer& revealer) {
    static FileDialogFolderPicker picker(store);
    static FileDialogCodexConfigPicker codexPicker;
    // Never destroyed: when the program ends its worker may still be running
    // a self-test, which must not be joined or pulled from under it.
    static McpCardServices* const agent = new McpCardServices(store);
    static McpCompanionFiles companion(agent->tooling(), agent->worker());
    registerSettingsView(SettingsViewServices{
        store, picker, companion, [&revealer](SettingsStore& windowStore, CompanionFiles&, QWidget* parent) {
            return new McpToolsCard({agent->tooling(), agent->codex(), agent->worker(), windowStore, revealer, codexPicker},
                                    McpRuntimeFacts::current(), &QDateTime::currentDateTime, parent);
        }});
}

void registerSettingsView(SettingsViewServices services) {
    viewFactories().settings = [services](QWidget* parent) { return new SettingsView(services, parent); };
}

}  // namespace dorvane
