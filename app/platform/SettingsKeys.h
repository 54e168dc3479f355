/*
 * Names every key the application reads or writes in the settings store, as compile-time text
 * constants, so each caller uses the same spelling.
 */
#pragma once
// Every key the application keeps in the settings store. Their types and the
// values that absent keys read as are in AppSettings::persistedKeys.
namespace dorvane::SettingsKey {

// The _v1 ending is part of the stored key text. Keys are matched as whole strings, so a value
// written under one text is not found under another, and reads as absent.
inline constexpr const char* onboardingComplete = "onboarding_complete_v1";
inline constexpr const char* showAddLocationHintAfterOnboardingSkip =
    "show_add_location_hint_after_onboarding_skip_v1";
inline constexpr const char* scanSources = "scan_sources_v1";
inline constexpr const char* scanLogs = "scan_logs_v1";
inline constexpr const char* diagnosticLogs = "diagnostic_logs_v1";
// The only key that SettingsStore keeps in a file of its own, named after the settings file with
// the ending last-trash-action.json. The settings file holds a copy only until that file does.
inline constexpr const char* lastTrashAction = "last_trash_action_v1";
inline constexpr const char* firstTrashConfirmationDismissed = "first_trash_confirmation_dismissed_v1";
inline constexpr const char* confirmScanScopeBeforeStart = "confirm_scan_scope_before_start_v1";
inline constexpr const char* warnOverlappingSourcesBeforeScan = "warn_overlapping_sources_before_scan_v1";
inline constexpr const char* showScanOptionsTip = "show_scan_options_tip_v1";
inline constexpr const char* activityLogRetentionDays = "activity_log_retention_days_v1";
inline constexpr const char* diagnosticLogRetentionDays = "diagnostic_log_retention_days_v1";
inline constexpr const char* appearanceMode = "appearance_mode_v1";
inline constexpr const char* accentColor = "accent_color_v1";
inline constexpr const char* defaultScanRecursive = "default_scan_recursive_v1";
inline constexpr const char* defaultPreventSleep = "default_prevent_sleep_v1";
inline constexpr const char* defaultWakeBehavior = "default_wake_behavior_v1";
inline constexpr const char* defaultCloudFilesHandling = "default_cloud_files_handling_v1";
inline constexpr const char* defaultKeepRule = "default_keep_rule_v1";
inline constexpr const char* defaultTieBreakers = "default_tie_breakers_v1";
inline constexpr const char* allowDeleteAllCopiesInGroup = "allow_delete_all_copies_in_group_v1";
inline constexpr const char* defaultExportDirectoryPath = "default_export_directory_path_v1";
inline constexpr const char* etaCalibrationSamples = "eta_calibration_samples_v1";
inline constexpr const char* ignoreSystemLibraries = "ignore_system_libraries_v1";
inline constexpr const char* ignoreBundleContents = "ignore_bundle_contents_v1";
inline constexpr const char* ignoreCommonCaches = "ignore_common_caches_v1";
inline constexpr const char* ignoreCreativeAppCaches = "ignore_creative_app_caches_v1";
inline constexpr const char* ignoreGamingCaches = "ignore_gaming_caches_v1";
inline constexpr const char* ignore3dVfxCaches = "ignore_3d_vfx_caches_v1";
inline constexpr const char* ignoreDataMlCaches = "ignore_data_ml_caches_v1";
inline constexpr const char* ignoreEngineeringCadCaches = "ignore_engineering_cad_caches_v1";
inline constexpr const char* ignoredExtensions = "ignored_extensions_v1";
inline constexpr const char* customIgnorePatterns = "custom_ignore_patterns_v1";
inline constexpr const char* codexConfigBookmarkData = "codex_config_bookmark_data_v1";

}  // namespace dorvane::SettingsKey
