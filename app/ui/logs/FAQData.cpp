/*
 * Holds the app's help questions as one fixed list that is built once and shared by reference.
 * Only one entry carries a link, and that link is built from the terms page address in the
 * settings. Several answers describe other windows and their menu paths, so they must be kept in
 * line with those windows.
 */
#include "FAQData.h"

#include "AppSettings.h"

namespace dorvane {

namespace {

// The page about the maker's photo app, on the host of the terms page.
QUrl photoAppPage() {
    // Starts from a copy, so the settings' value is left unchanged.
    QUrl url = AppSettings::termsURL();
    // Only the path is replaced; the scheme, host and port of the terms address are kept.
    url.setPath(QStringLiteral("/similar-photos"));
    // A null QString clears the query. Without this, a query on the terms address would carry over
    // to this page.
    url.setQuery(QString());
    // The fragment is cleared for the same reason.
    url.setFragment(QString());
    return url;
}

}  // namespace

// A function-local static is built once, on the first call, and C++ makes that thread-safe. The
// returned reference stays valid for the life of the program. The link inside is worked out at
// that moment, so a later change to the terms address does not reach it.
const std::vector<FAQItem>& faqItems() {
    static const std::vector<FAQItem> items{
        {QStringLiteral("scan-scope"), QStringLiteral("What does the app scan?"),
         QStringLiteral("Only the locations you choose."),
         QStringLiteral("dorvane files never scans your whole disk on its own. You add folders and drives as "
                        "locations, during onboarding or in the Locations sidebar, and a scan reads only their "
                        "contents.\n\nLocations you exclude from scans, and files your ignore rules leave out, are not "
                        "read."),
         std::nullopt},
        {QStringLiteral("duplicate-definition"), QStringLiteral("What counts as a duplicate?"),
         QStringLiteral("Only files that are byte-for-byte identical."),
         QStringLiteral("Two files are duplicates only when their contents match exactly, byte for byte. Names, "
                        "locations and timestamps do not matter: a renamed copy is still a duplicate, and two files "
                        "with the same name but different contents are not.\n\nOne file reached twice, for example "
                        "through a hard link, counts once and is never its own duplicate."),
         std::nullopt},
        {QStringLiteral("one-file-row"), QStringLiteral("Why do I sometimes see \u201c1 file\u201d in a duplicate row?"),
         QStringLiteral("A source filter is probably active."),
         QStringLiteral("While the results are filtered to one source, a row counts only the group's files in that "
                        "source. The group is still a duplicate group overall: its other copies lie in other "
                        "locations.\n\nClear the source filter and select the group to see all of its files."),
         std::nullopt},
        {QStringLiteral("safe-delete"), QStringLiteral("Is it safe to delete?"),
         QStringLiteral("Files go to the Trash; nothing is deleted permanently."),
         QStringLiteral("dorvane files moves files to your desktop's Trash and never deletes them outright. While "
                        "they are still in the Trash you can restore them from your file manager, or put the whole "
                        "last run back with Undo last trash run in Final review."),
         std::nullopt},
        {QStringLiteral("scan-controls"), QStringLiteral("Can I control what\u2019s included?"),
         QStringLiteral("Yes: the locations, the keep rules and the ignore rules are yours to set."),
         QStringLiteral("\u2022 Locations: chosen during onboarding or in the Locations sidebar; each can be included "
                        "in or excluded from scans.\n\u2022 Rules: which copy of each group stays and how ties are "
                        "broken, with the defaults in Settings; any group can be changed by hand in the results.\n"
                        "\u2022 Ignore rules: in Settings, for system folders, bundle contents, cache folders, file "
                        "extensions and your own patterns."),
         std::nullopt},
        {QStringLiteral("long-scan"), QStringLiteral("What if a scan takes a long time?"),
         QStringLiteral("Long scans stay transparent and under your control."),
         QStringLiteral("Before a large scan, dorvane files estimates how long it may take and lets you go ahead or "
                        "narrow the scope first. While it runs, progress stays visible, and you can pause, resume or "
                        "cancel it at any time."),
         std::nullopt},
        {QStringLiteral("ui-responsive-during-scan"), QStringLiteral("Can I keep using menus while a scan is running?"),
         QStringLiteral("Yes. Menus and controls stay responsive during scans."),
         QStringLiteral("The scan runs away from the interface, and its progress updates are smoothed, so menus and "
                        "controls keep responding even during long scans."),
         std::nullopt},
        {QStringLiteral("logs"), QStringLiteral("How can I see exactly what was scanned and skipped?"),
         QStringLiteral("Open the Logs window from the Navigate menu."),
         QStringLiteral("Navigate \u203a Logs (Ctrl+3) shows the last scan's sources and its skipped files counted by "
                        "reason, the history of previous scans, and the diagnostic log grouped by scan run.\n\nSelect "
                        "entries to export them, or export everything, as CSV or JSON."),
         std::nullopt},
        {QStringLiteral("skip-reasons"), QStringLiteral("Why was this file or folder skipped?"),
         QStringLiteral("Every skip has a reason, and most have a simple fix."),
         QStringLiteral("Common reasons:\n\u2022 The file lies outside the authorized locations.\n\u2022 An ignore rule "
                        "matches it.\n\u2022 It is hidden, or inside an app bundle, and those are excluded.\n\u2022 "
                        "You are not allowed to read it.\n\nRe-authorizing the location or adjusting the ignore rules "
                        "in Settings usually helps."),
         std::nullopt},
        {QStringLiteral("keep-rules"), QStringLiteral("How does dorvane files decide which copies to keep?"),
         QStringLiteral("A keep rule and tie-breakers that you choose."),
         QStringLiteral("A primary keep rule, such as newest modified or shortest path, picks the copy that stays in "
                        "each group; the tie-breakers, in the order you set, decide where the rule alone cannot. The "
                        "defaults are in Settings.\n\nThe results show which copy stays, which copies would go to the "
                        "Trash and why, and you can change the choice for any group."),
         std::nullopt},
        {QStringLiteral("risk-eta"), QStringLiteral("What do the scan risk and time estimates mean?"),
         QStringLiteral("A best-effort forecast of how long a scan may take."),
         QStringLiteral("The estimate comes from the scope of the scan and the speed of earlier scans, and is rated "
                        "on four levels, from normal to extreme.\n\nLarge folder trees, very many small files and slow "
                        "network storage raise the risk. Narrowing the scope or running several smaller scans "
                        "helps."),
         std::nullopt},
        {QStringLiteral("eta-change"), QStringLiteral("Why did the ETA change over time?"),
         QStringLiteral("It learns from your completed scans."),
         QStringLiteral("The first estimates are conservative and based on what you chose: the kind of locations, the "
                        "scan mode and whether subfolders are included. After a few completed scans it calibrates "
                        "from recent runs on this computer with similar settings.\n\nWhat it learns stays on this "
                        "computer and can be reset in Settings."),
         std::nullopt},
        {QStringLiteral("treemap"), QStringLiteral("What is the space impact treemap showing me?"),
         QStringLiteral("Where the reclaimable space is."),
         QStringLiteral("Each block is a duplicate group, and its area is the space you would get back. Blocks are "
                        "coloured by source. Click a block to select its group and bring it into focus in the "
                        "list."),
         std::nullopt},
        {QStringLiteral("find-hotspots"), QStringLiteral("How do I find the folders that cause most duplicates?"),
         QStringLiteral("Use the treemap with the reclaimable-by-source view."),
         QStringLiteral("Large blocks and long bars point to the locations that hold the most reclaimable space. "
                        "Filter the results by source to look closer, or add ignore rules for backup or cache "
                        "folders you do not want to clean up."),
         std::nullopt},
        {QStringLiteral("undo-trash"), QStringLiteral("Can I undo a trash operation if I change my mind?"),
         QStringLiteral("Yes, the last trash run."),
         QStringLiteral("Each move to the Trash is one run. Undo last trash run in Final review moves its files back "
                        "while they are still in the Trash and their former folders still exist.\n\nA restore report "
                        "explains any item that could not be put back."),
         std::nullopt},
        {QStringLiteral("ignore-rules"), QStringLiteral("What do ignore rules actually do?"),
         QStringLiteral("They tell the scanner what to leave out before it starts."),
         QStringLiteral("Presets cover system folders, bundle contents, common caches and the generated caches of "
                        "creative, gaming, 3D/VFX, data/ML and engineering/CAD tools. You can add your own file "
                        "extensions and custom patterns."),
         std::nullopt},
        {QStringLiteral("accent-colors"), QStringLiteral("Can I customize the app accent color?"),
         QStringLiteral("Yes, under Accent color in the Appearance settings."),
         QStringLiteral("The accent you choose is applied across the key controls and highlights of every "
                        "window."),
         std::nullopt},
        {QStringLiteral("ignore-depth"), QStringLiteral("Will ignore rules hide duplicates I care about?"),
         QStringLiteral("They can, so the defaults are conservative."),
         QStringLiteral("By default system folders, bundle contents and common cache folders are skipped, and "
                        "duplicates inside them are not found. Turn those exclusions off in Settings and scan again "
                        "for deeper results.\n\nStart conservative and broaden when you need to."),
         std::nullopt},
        {QStringLiteral("quick-look"), QStringLiteral("How can I quickly inspect a duplicate before deciding?"),
         QStringLiteral("Use the preview in the results."),
         QStringLiteral("Select a group and a file, then press Space or choose View \u203a Quick Look to open the "
                        "preview panel, without leaving the app and without opening the file in another program."),
         std::nullopt},
        {QStringLiteral("nas-support"), QStringLiteral("Does dorvane files work with NAS or network drives?"),
         QStringLiteral("Yes, once the share is mounted on your computer."),
         QStringLiteral("A mounted network share is added as a location like any local folder. Network storage is "
                        "slower than a local disk, so large network scans take longer: scan smaller folders at a "
                        "time and keep the cache exclusions on."),
         std::nullopt},
        {QStringLiteral("network-drop"), QStringLiteral("What if my network is slow or drops during a scan?"),
         QStringLiteral("Your files stay safe."),
         QStringLiteral("Files on a slow or vanished volume are skipped and logged, and nothing is moved. Narrow the "
                        "scope, scan fewer folders or run the scan again later."),
         std::nullopt},
        {QStringLiteral("similar-photos"), QStringLiteral("Can dorvane files find similar photos?"),
         QStringLiteral("No, it finds exact duplicates only."),
         QStringLiteral("dorvane files compares file contents byte for byte, so photos that only look alike (resized, "
                        "edited or saved in another format) are not duplicates here.\n\nFor near-duplicate photos, "
                        "our separate photo app can help."),
         FAQItemLink{QStringLiteral("Learn about our photo app"), photoAppPage()}},
    };
    // Callers get the items in the order written above.
    return items;
}

}  // namespace dorvane
