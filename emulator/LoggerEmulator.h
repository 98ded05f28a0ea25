#pragma once

// One logger as a state machine: host bytes go in, device bytes come out. It
// answers the sentences a host sends as the real loggers do, from the product
// query to the end of a log download or an erase, for the four models:
//
//   "ZIV3000Erev"  $PHLX, 38400 bit/s: 832/829/826 connect, history list and
//                  record packages announced by 901/902.
//   "RA260"        $PHLX, found with the $PTSI query at 115200 bit/s; after its
//                  product answer it sends 859 on its own to ask for the fast
//                  link and from then on only hears the host at 921600 bit/s.
//   "DIV3000"      MediaTek, 38400 bit/s: log status and hex log memory answers
//                  ($PMTK 182); erased with $PHLX 839.
//   "ZI-770"       MediaTek, 115200 bit/s: like the DIV3000 with its own record
//                  layout, an acknowledgement 001,182,2,3 after each status
//                  query, erased with $PMTK 182,6,1.
//
// Nothing here is shared with the host's protocol code. Faults can be injected
// to see how a host copes with a misbehaving logger.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/Fix.h"
#include "emulator/MtkImage.h"

namespace movra::emulator {

enum class LoggerModel { Ziv3000Erev, Ra260, Div3000, Zi770, GenericMtk };

struct ModelTraits {
    LoggerModel model;
    std::string_view name;     // as the logger reports it
    int nativeBaud;            // the speed it listens at after power-on
    bool mediaTek;             // log memory read with $PMTK 182 commands
    bool asksFastLink;         // sends 859 after its product answer, then 921600 only
    bool acknowledgesQueries;  // $PMTK001,182,2,3 after each 182,2,x query
    bool erasesWithPhlx839;    // answers $PHLX839 with 870
    bool erasesWithPmtk182;    // answers $PMTK182,6,1 with 001,182,6,3
    MtkLayout memoryLayout;    // the records in its log memory (MediaTek models)
    // A generic MediaTek logger ("MTK"): answers $PMTK605 with its firmware
    // release, 182,2,2 with its format register, and keeps its own layout
    // (GenericMtkOptions).
    bool genericLog;
};

inline constexpr int kFastLinkBaud = 921600;

const ModelTraits& TraitsOf(LoggerModel model);
std::optional<LoggerModel> ModelFromName(std::string_view name);
// "ZIV3000Erev, RA260, DIV3000, ZI-770, MTK"
std::string ModelNames();

// Faults on request. Byte counts are bytes the logger has sent.
struct FaultPlan {
    bool garbage = false;       // a few bytes of line noise before every sentence
    bool badChecksum = false;   // MediaTek: one record of the log memory has a wrong
                                // checksum; $PHLX: the first package announcement of a
                                // log download has a wrong sentence and package checksum
    bool shortPackage = false;  // $PHLX: the first log package is 5 bytes short of its
                                // announced size; MediaTek: the memory read ends halfway
                                // and is still acknowledged as finished
    std::optional<std::uint64_t> silenceAfter;  // no more bytes after this many
    std::optional<std::uint64_t> unplugAfter;   // the link closes after this many
    bool silenceMidTransfer = false;            // silent halfway through the first log transfer
    bool unplugMidTransfer = false;             // unplugged halfway through the first log transfer

    bool operator==(const FaultPlan&) const = default;
};

// Adds a fault by its command-line name: "garbage", "bad-checksum",
// "short-package", "silence", "silence-after=N", "unplug", "unplug-after=N".
bool AddFault(std::string_view name, FaultPlan& plan, std::string* error);

struct EmulatorConfig {
    LoggerModel model = LoggerModel::Ziv3000Erev;
    FaultPlan faults;
    std::uint32_t seed = 1;            // line noise of the garbage fault
    int historiesPerPackage = 10;      // $PHLX history list: 640-byte packages
    int recordsPerPackage = 40;        // $PHLX records: several packages per history
    std::size_t mtkChunkBytes = 1024;  // log memory bytes per 182,8 answer
    bool mtkFormatChange = true;       // the log changes its format word halfway
    Zi770Star zi770Star = Zi770Star::Always;
    std::size_t badChecksumFix = 2;  // the fix whose record the bad-checksum fault spoils
    // The generic MediaTek logger: its memory layout and faults, and the
    // release text of its $PMTK705 answer.
    GenericMtkOptions generic;
    std::string firmwareRelease = "AXN_1.30";
    // Position sentences every second, unasked, as MediaTek loggers send them
    // (the serving loop calls Chatter).
    bool chatter = false;
};

class LoggerEmulator {
public:
    explicit LoggerEmulator(EmulatorConfig config, FixList drive = {});

    // Replaces what the logger has recorded.
    void SetDrive(FixList drive);
    const FixList& Drive() const { return drive_; }
    const ModelTraits& Traits() const { return traits_; }

    // The line speed the host has set, in bit/s; 0 when not known (then every
    // byte is heard). Bytes sent at a speed the logger is not listening at are
    // lost, as on a real line.
    void SetLineSpeed(int baud) { lineSpeed_ = baud; }
    int LineSpeed() const { return lineSpeed_; }
    // The speed the logger listens at right now.
    int ListeningBaud() const;

    // Bytes from the host.
    void Receive(std::span<const std::uint8_t> bytes);
    void Receive(std::string_view bytes);

    // Takes up to `maxBytes` of what the logger sends now (call again until it
    // returns nothing; long memory reads are produced as they are taken).
    std::string TakeOutput(std::size_t maxBytes = static_cast<std::size_t>(-1));
    bool HasOutput() const;

    // Whether the logger talks unasked (EmulatorConfig::chatter).
    bool Chatters() const { return config_.chatter; }
    // One second of that talk: a $GPGGA and a $GPRMC of where it stands, at
    // the speed it talks at; when the host listens at another speed, the same
    // number of bytes garbled, as a UART hears them.
    void Chatter();

    // After the unplug fault the link is gone: nothing is heard or sent.
    bool Unplugged() const { return unplugged_; }
    // Plugged in again: a fresh conversation; the one-shot faults are used up.
    void Replug();

    // What the logger heard: each accepted sentence as family + body
    // ("PHLX810", "PMTK182,2,8"), and how many sentences it refused (wrong
    // checksum, malformed, too long).
    const std::vector<std::string>& HostSentences() const { return hostSentences_; }
    std::size_t RejectedSentences() const { return rejected_; }
    std::uint64_t BytesSent() const { return bytesSent_; }

    // The log memory of a MediaTek model (empty for the others).
    const MtkImage& Image() const { return image_; }
    bool Erased() const { return erased_; }

private:
    enum class Await { None, Ack901, AckAnnouncement, AckPackage };

    struct Transfer {
        std::vector<std::uint8_t> data;
        std::size_t packageBytes = 0;
        std::size_t next = 0;
        int packageNumber = 0;
        bool records = false;
        Await await = Await::None;
        std::size_t announcedSize = 0;
    };

    struct MtkRead {
        bool active = false;
        std::size_t next = 0;
        std::size_t end = 0;
        std::size_t halfway = 0;
    };

    void RebuildLog();
    void HandleLine(std::string_view line);
    void HandleSentence(std::string_view family, std::string_view body);
    void HandlePhlx(const std::vector<std::string_view>& f);
    void HandlePmtk(const std::vector<std::string_view>& f);
    void AnswerProduct(std::string_view family, std::string_view number);
    void Reply(std::string_view family, std::string_view body, bool corruptChecksum = false);
    void QueueRaw(std::string_view bytes);
    void StartTransfer(std::vector<std::uint8_t> data, std::size_t itemBytes, int itemsPerPackage,
                       bool records);
    void AnnounceNextPackage();
    void SendPackage();
    void StartMtkRead(std::size_t start, std::size_t size);
    void ProduceMtkChunk();
    void ArmMidTransferFaults(std::size_t halfOfWhatFollows);
    std::size_t Pending() const { return out_.size() - outPos_; }

    EmulatorConfig config_;
    ModelTraits traits_;
    FixList drive_;
    std::vector<Trip> trips_;
    std::vector<std::uint8_t> histories_;
    std::vector<std::uint8_t> records_;
    MtkImage image_;
    bool erased_ = false;

    int lineSpeed_ = 0;
    bool fastLinkAsked_ = false;

    std::string line_;
    bool inSentence_ = false;
    std::vector<std::string> hostSentences_;
    std::size_t rejected_ = 0;

    std::string out_;
    std::size_t outPos_ = 0;
    std::uint64_t bytesSent_ = 0;
    std::optional<std::uint64_t> silenceAt_;
    std::optional<std::uint64_t> unplugAt_;
    bool silenced_ = false;
    bool unplugged_ = false;
    bool midTransferFaultsArmed_ = false;
    bool badChecksumUsed_ = false;
    bool shortPackageUsed_ = false;
    std::mt19937 noise_;

    Transfer transfer_;
    MtkRead mtkRead_;
};

}  // namespace movra::emulator
