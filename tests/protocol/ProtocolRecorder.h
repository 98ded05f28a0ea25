/*
 * Records every event and sentence a ProtocolSink receives, in order, so a test can compare the
 * whole exchange with an expected list of Said values. Also builds the bytes a logger would send:
 * checksummed sentences, packed TrackHistory and DecodedRecord arrays, and fixes whose fields
 * identify them.
 */
#pragma once

// Test helpers for the logger protocol: a sink that records everything the
// protocol says, in order, and builders for what a logger would send.

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "protocol/ProtocolEvent.h"
#include "protocol/Records.h"

namespace movra::testing {

// One thing the protocol said. The defaulted == compares event, value and sentence, so an expected
// entry must match all three.
struct Said {
    ProtocolEvent event;
    std::int64_t value = 0;
    std::string sentence;  // WriteSentence / WriteMtkSentence only

    bool operator==(const Said&) const = default;
};

inline Said Event(ProtocolEvent e, std::int64_t value = 0) {
    return {e, value, {}};
}
inline Said Wrote(std::string sentence) {
    return {ProtocolEvent::WriteSentence, 0, std::move(sentence)};
}
inline Said WroteMtk(std::string sentence) {
    return {ProtocolEvent::WriteMtkSentence, 0, std::move(sentence)};
}

// gtest prints Said on a mismatch. CR and LF are escaped so sentence endings stay visible, and an
// empty sentence prints the value instead.
inline std::ostream& operator<<(std::ostream& os, const Said& s) {
    os << "{" << static_cast<int>(s.event);
    if (s.sentence.empty()) {
        os << ", " << s.value;
    } else {
        os << ", \"";
        for (char c : s.sentence) {
            if (c == '\r') {
                os << "\\r";
            } else if (c == '\n') {
                os << "\\n";
            } else {
                os << c;
            }
        }
        os << "\"";
    }
    return os << "}";
}

class Recorder : public ProtocolSink {
public:
    void OnProtocolEvent(ProtocolEvent event, std::int64_t value) override {
        said.push_back({event, value, {}});
    }
    void OnSentence(ProtocolEvent event, std::string_view sentence) override {
        said.push_back({event, 0, std::string(sentence)});
    }

    std::vector<std::string> Sentences() const {
        // Keeps only entries with text, so a sentence event whose text was empty is left out.
        std::vector<std::string> out;
        for (const Said& s : said) {
            if (!s.sentence.empty()) {
                out.push_back(s.sentence);
            }
        }
        return out;
    }

    std::vector<Said> said;
};

// The checksum as the loggers compute it, written independently of the
// program's builder: XOR of everything between '$' and '*'.
inline std::string WithChecksum(std::string_view start) {
    // start must begin with '$' and hold no '*', since substr(1) skips the first character. For
    // example, "$A" gives 0x41 and "$A*41\r\n".
    unsigned sum = 0;
    for (char c : start.substr(1)) {
        sum ^= static_cast<unsigned char>(c);
    }
    char tail[8];
    // '*', two hex digits, CR, LF and the terminator take 6 of the 8 bytes.
    std::snprintf(tail, sizeof tail, "*%02X\r\n", sum);
    return std::string(start) + tail;
}

inline std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

inline TrackHistory History(std::uint32_t startTime, std::int32_t logIndex, std::int32_t logCount) {
    TrackHistory h;
    h.startTime = startTime;
    h.logIndex = logIndex;
    h.logCount = logCount;
    return h;
}

inline std::vector<std::uint8_t> Package(const std::vector<TrackHistory>& list) {
    // Packs each entry at a fixed kSize stride with nothing between entries, so the byte count is
    // list.size() × kSize.
    std::vector<std::uint8_t> bytes(list.size() * TrackHistory::kSize);
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].Write(bytes.data() + i * TrackHistory::kSize);
    }
    return bytes;
}

inline std::vector<std::uint8_t> Package(const std::vector<DecodedRecord>& list) {
    std::vector<std::uint8_t> bytes(list.size() * DecodedRecord::kSize);
    for (std::size_t i = 0; i < list.size(); ++i) {
        list[i].Write(bytes.data() + i * DecodedRecord::kSize);
    }
    return bytes;
}

// A fix whose fields tell where it came from.
inline DecodedRecord Fix(std::uint32_t deviceTime, int n) {
    // Every field derives from n. For example, n = 3 gives 37.003, 127.003, height 3, speed 30,
    // extra 3 and buttonMark 1, so a test can tell which fix arrived where.
    DecodedRecord r;
    r.time = deviceTime;
    r.lat = 37.0f + static_cast<float>(n) / 1000.0f;
    r.lon = 127.0f + static_cast<float>(n) / 1000.0f;
    r.height = static_cast<std::int16_t>(n);
    r.speed = static_cast<std::uint16_t>(n * 10);
    r.extra = static_cast<std::uint32_t>(n);
    r.buttonMark = static_cast<std::uint8_t>(n % 2);
    return r;
}

}  // namespace movra::testing
