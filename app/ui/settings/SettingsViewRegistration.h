#pragma once
// Puts the settings window's view in place of the shell's placeholder for
// "app-settings". The program entry calls it once, before any window opens.
#include "SettingsView.h"

namespace dorvane {

class FileRevealer;

// Every settings window over `store` (the program's one store), with a
// folder picker over it, no companion installed and the stand-in AI tools
// card. The store must outlive every window.
void registerSettingsView(SettingsStore& store);
// Every settings window over `store` with the AI tools card over the
// companion tooling (created here and kept for the program's life), its
// open panels and `revealer`, which must outlive every window.
void registerSettingsView(SettingsStore& store, FileRevealer& revealer);
// The same with the caller's collaborators, which must outlive every window.
void registerSettingsView(SettingsViewServices services);

}  // namespace dorvane
