#pragma once
// Puts the Logs, About, changelog and FAQ views in place of the shell's
// placeholders ("app-logs", "app-about", "app-changelog", "app-faq" and the
// onboarding's FAQ dialog). The program entry calls it once, before any
// window opens.
namespace dorvane {

void registerLogsViews();

}  // namespace dorvane
