#include "SettingsViewRegistration.h"

#include "FileDialogFolderPicker.h"
#include "ViewFactories.h"

namespace dorvane {

void registerSettingsView(SettingsStore& store) {
    // Kept for the life of the program, like the store.
    static FileDialogFolderPicker picker(store);
    static NoCompanionFiles companion;
    registerSettingsView(SettingsViewServices{store, picker, companion, {}});
}

void registerSettingsView(SettingsViewServices services) {
    viewFactories().settings = [services](QWidget* parent) { return new SettingsView(services, parent); };
}

}  // namespace dorvane
