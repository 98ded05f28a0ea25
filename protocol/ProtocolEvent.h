#pragma once

// What the logger's protocol and the log decoder report, with one value each.
// The numbers are those the program has always used; the codes missing here
// belong to the controller's own events (app/ControllerEvent.h), which share
// the one list so that no code means two things.

#include <cstdint>
#include <string_view>

namespace movra {

enum class ProtocolEvent : int {
    ProductIdentified = 1,
    EraseDone = 2,
    WriteSentence = 3,
    HistoryList = 4,
    HistoryDone = 5,
    HistoryStart = 6,
    HistoryProgress = 7,
    DownloadComplete = 9,
    WriteMtkSentence = 10,
    MtkLogSize = 11,
    MtkLogProgress = 12,
    MtkReadDone = 13,
    DecodeStart = 14,
    DecodeSector = 15,
    SectorStart = 16,
    SectorProgress = 17,
    DecodeDone = 18,
    FastLinkRequest = 27,
};

constexpr int Code(ProtocolEvent e) {
    return static_cast<int>(e);
}

// Where the protocol (framer, parser, download driver) and the decoder report to.
// The controller implements it in the program, the CLI through the same
// controller, and tests with recorders. Calls are synchronous: a sentence passed
// to OnSentence is valid only during the call.
class ProtocolSink {
public:
    virtual ~ProtocolSink() = default;

    // Every event except the two sentence events; `value` carries the event's
    // number (counts, sizes, offsets; 0 where the event has none).
    virtual void OnProtocolEvent(ProtocolEvent event, std::int64_t value) = 0;

    // A sentence to be written to the logger: `event` is WriteSentence for a
    // $PHLX-built sentence, WriteMtkSentence for a $PMTK-built one. The text is
    // the whole sentence with its checksum and CR LF.
    virtual void OnSentence(ProtocolEvent event, std::string_view sentence) = 0;
};

}  // namespace movra
