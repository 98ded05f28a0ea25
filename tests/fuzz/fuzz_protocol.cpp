// Feeds the logger protocol what a broken or hostile logger might send: the
// input is a model choice followed by operations, each a chunk of bytes for the
// framer, a new conversation (as a new device session starts one), or a user's
// choice of histories to download.
//
// Input layout: byte 0 picks the model; then repeated [op][length lo][length hi]
// [length bytes of payload], cut short wherever the input ends.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/LoggerProtocol.h"
#include "protocol/Sentence.h"
#include "tests/fuzz/FuzzCheck.h"

namespace {

using movra::LoggerProtocol;
using movra::ProtocolEvent;
using movra::fuzz::Check;

class Sink : public movra::ProtocolSink {
public:
    void OnProtocolEvent(ProtocolEvent, std::int64_t) override {}
    void OnSentence(ProtocolEvent event, std::string_view sentence) override {
        Check(event == ProtocolEvent::WriteSentence || event == ProtocolEvent::WriteMtkSentence);
        Check(!sentence.empty() && sentence.size() <= movra::kMaxSentenceLength);
        Check(sentence.ends_with("\r\n"));
    }
};

constexpr std::string_view kModels[] = {"ZIV3000Erev", "RA260", "DIV3000", "ZI-770", ""};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    Sink sink;
    LoggerProtocol protocol(&sink);
    // The logger names its model first, as it does after the product query.
    protocol.FeedBytes(
        movra::BuildPhlxSentence("852," + std::string(kModels[data[0] % std::size(kModels)])));

    std::size_t at = 1;
    while (at < size) {
        const std::uint8_t op = data[at++];
        std::size_t length = 0;
        if (at < size) {
            length = data[at++];
        }
        if (at < size) {
            length |= static_cast<std::size_t>(data[at++]) << 8;
        }
        length = std::min(length, size - at);
        const std::uint8_t* payload = data + at;
        at += length;

        switch (op % 4) {
            case 0:
            case 1:
                protocol.FeedBytes(payload, static_cast<int>(length));
                break;
            case 2:
                protocol.StartConversation();
                break;
            case 3: {
                std::vector<std::int32_t> chosen;
                for (std::size_t i = 0; i < length; ++i) {
                    chosen.push_back(static_cast<std::int8_t>(payload[i]));
                }
                protocol.StartHistoryDownload(chosen);
                break;
            }
        }

        Check(protocol.histories().size() <=
              static_cast<std::size_t>(LoggerProtocol::kMaxHistoryCount));
        Check(protocol.records().size() <= LoggerProtocol::kMaxRecords);
        Check(protocol.memoryImage().size() <= LoggerProtocol::kMaxMtkLogBytes + size);
        Check(protocol.packageChecksum().size() <= 11);
    }
    return 0;
}
