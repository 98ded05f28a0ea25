#pragma once

// The questions and dialogs of the main window: message boxes, the selection
// lists, the file and settings dialogs, the report and the caption. The
// controller's other views have interfaces of their own: the progress window
// (ProgressDisplay.h), the wait window (WaitDisplay.h) and the track panel
// with the map (TrackViews.h). The main window implements this one with Qt
// widgets, `movra` with the terminal, the tests with a recorder. The
// controller decides what is shown and when (texts, order, values); an
// implementation only shows it.
//
// All calls come on the UI thread. Methods that return an answer are modal
// (they may run a nested event loop, as a message box does). Methods that only
// show something (the selection dialogs, the report) must not call back into
// the controller before they return: the user's answer arrives later, through
// the controller's methods for that dialog (OnSelectionMade, OnMergeConfirmed).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/SettingsStore.h"
#include "protocol/Records.h"
#include "tracks/SettingsRecord.h"
#include "tracks/Track.h"

namespace movra {

enum class MessageIcon { None, Warning, Exclamation, Information, Question };
enum class MessageButtons { Ok, YesNo, YesNoCancel };
enum class MessageAnswer { Ok, Yes, No, Cancel };

// One entry of a file dialog's filter list: "Logs Files (*.dat)" / "*.dat".
struct FileFilter {
    std::string label;
    std::string pattern;
};

struct FileChoice {
    std::string path;
    int filterIndex = 0;  // 0-based index of the filter the user had chosen
};

class UserInterface {
public:
    virtual ~UserInterface() = default;

    // A modal message box owned by the main window. `text` may hold "\n".
    virtual MessageAnswer ShowMessage(const std::string& text, const std::string& caption,
                                      MessageIcon icon, MessageButtons buttons) = 0;

    // The log file list, modeless. Device mode lists a logger's histories,
    // drive mode the log files found on removable drives. OK or Cancel comes
    // back through the controller's OnSelectionMade.
    virtual void ShowLogFileListFromHistories(const std::vector<TrackHistory>& histories) = 0;
    virtual void ShowLogFileListFromDriveFiles(const std::vector<LogFileEntry>& files) = 0;

    // The track list for merging, modeless, every row ticked. OK comes back
    // through OnMergeConfirmed; Cancel reports nothing.
    virtual void ShowTrackList(const std::vector<Track>& tracks) = 0;

    // The main window's caption.
    virtual void SetCaption(const std::string& caption) = 0;

    // File dialogs; nullopt when the user cancelled.
    virtual std::optional<FileChoice> ChooseFileToOpen(const std::vector<FileFilter>& filters) = 0;
    virtual std::optional<FileChoice> ChooseFileToSave(const std::vector<FileFilter>& filters) = 0;

    // The settings dialog, modal, showing `shown` and offering `ports` for
    // the manual choice. OK hands back the boxes as the user left them;
    // nullopt when cancelled.
    virtual std::optional<SettingsForm> RunSettingsDialog(
        const SettingsForm& shown, const std::vector<std::string>& ports) = 0;

    // Fill the driving record report and show it, modeless.
    virtual void ShowReport(const std::vector<Track>& tracks, const SettingsRecord& settings) = 0;

    // The print command: the report window with its choice of the driving
    // record and the business-vehicle log (of the ticked tracks). A user
    // interface without the log shows the driving record alone.
    virtual void ShowReports(const std::vector<Track>& tracks, const SettingsRecord& settings,
                             const VehicleLog& vehicleLog) {
        (void)vehicleLog;
        ShowReport(tracks, settings);
    }

    // A passing note in the window's status line (what an import into the
    // trip library added and skipped). A user interface without one drops it.
    virtual void ShowStatus(const std::string& text) { (void)text; }
};

}  // namespace movra
