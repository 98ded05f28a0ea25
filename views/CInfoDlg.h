#pragma once

// The track panel beside the map: the track list (one row per track with its
// tick box, colour swatch and summary; usage and purpose edited in place) and
// below it the item list, the nine ITEM / VALUE rows of the last clicked
// track. The panel never draws on the map: every tick, click and edit is
// reported (trackVisibilityChanged, trackFocused, trackUsageEdited,
// trackPurposeEdited) and the main window hands it to the controller.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tracks/Track.h"

class QTableWidget;

namespace movra {

class CComboListCtrl;

class CInfoDlg : public QWidget {
    Q_OBJECT

public:
    // Control numbers of the two lists, as the edit notices carry them.
    static constexpr int kTrackListId = 501;
    static constexpr int kItemListId = 1003;
    static constexpr int kColumnCount = 13;
    static constexpr int kItemRowCount = 9;
    static constexpr int kUsageColumn = 3;
    static constexpr int kPurposeColumn = 4;

    explicit CInfoDlg(QWidget* parent = nullptr);
    ~CInfoDlg() override;

    // Shows `tracks`: every row ticked (each tick reported), the header box
    // ticked. An empty list changes nothing.
    void FillTrackList(const std::vector<Track>& tracks);

    // Empties the track list (the panel's copy of the tracks stays).
    void ClearTrackList();

    // The addresses of the track in row `row` came in after the fill: its
    // address columns, and the item list when it shows that row, take them.
    // Nothing else of the row (tick, usage, purpose) changes.
    void ShowTrackAddresses(int row, const Track& track);

    // The tick state of the row whose tick changed last, and the texts of the
    // last usage and purpose edits.
    int tickState() const { return tickState_; }
    const std::string& editedUsage() const { return editedUsage_; }
    const std::string& editedPurpose() const { return editedPurpose_; }

    const std::vector<Track>& panelTracks() const { return panelTracks_; }
    CComboListCtrl* trackList() const { return trackList_; }
    QTableWidget* itemList() const { return itemList_; }

    // Widths of the track list's columns that the user set by hand (column →
    // pixels); they win over the widths a fill gives. Kept in the profile by
    // the main window.
    const std::map<int, int>& userColumnWidths() const { return userColumnWidths_; }
    void SetUserColumnWidths(const std::map<int, int>& widths);

    // How long a stand-still must last to count as a stop (STOP_MARK_TIME) in
    // the motion the item list's time rows tell as their tooltip.
    void SetStopMarkTime(std::int32_t seconds) { stopMarkTime_ = seconds; }

    // The header texts of the track list and the ITEM texts of the item list.
    static QStringList TrackColumnTitles();
    static QStringList ItemTitles();
    static QStringList UsageChoices();

signals:
    void trackVisibilityChanged(int index, bool ticked);
    void trackFocused(int index);
    void trackUsageEdited(int index, const QString& usage);
    void trackPurposeEdited(int index, const QString& purpose);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnTickChanged(int row, bool ticked);
    void OnItemClicked(int row, int column);
    void OnHeaderBoxClicked();
    void OnComboItemsRequested(int column, QStringList* choices);
    void OnEditDone(int controlId, int row, int column, const QString& text);
    void LayOut(int cx, int cy);
    // The column widths: fitted to the rows when `fitContents`, never narrower
    // than the header's text, the user's own widths over both.
    void ApplyColumnWidths(bool fitContents);

    CComboListCtrl* trackList_ = nullptr;
    QTableWidget* itemList_ = nullptr;
    std::vector<Track> panelTracks_;
    int tickState_ = 0;
    int itemRow_ = -1;  // the row whose items the item list shows
    std::string editedUsage_;
    std::string editedPurpose_;
    std::map<int, int> userColumnWidths_;
    bool adjustingColumns_ = false;  // the program, not the user, is sizing columns
    std::int32_t stopMarkTime_ = 120;
};

}  // namespace movra
