#pragma once

// What the program knows about each logger model, one row per model: how to
// answer it, how a session with it starts, what its connect answer means, and
// how its log is laid out. The model name a logger reports is looked up here
// once, when it identifies itself; everything that differs between models
// reads the row instead of comparing names. Supporting a further model means
// adding its row (and, for the tests and the demo, its row in the emulator,
// which keeps its own table written from the wire format).

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace movra {

// The sentence family of the program's replies and commands.
enum class ReplyFamily { Phlx, Pmtk };

// A command the program sends on its own (not as a reply to an answer). An
// empty body means the model has no such command.
struct ModelCommand {
    ReplyFamily family = ReplyFamily::Phlx;
    std::string_view body;
    std::string_view label;  // for the trace only

    constexpr bool Exists() const { return !body.empty(); }
};

// The sentence of `command`, built in its family; empty when there is none.
std::string BuildModelCommand(const ModelCommand& command);

// What the answer 859 ("RETURN CONNECT") means coming from a model.
enum class ConnectAnswer {
    Nothing,             // nothing follows
    QueryHistoryNumber,  // the connection stands: ask for the history count ("701")
    FastLink,            // the logger asks to go on at 921600 bit/s
};

// The format word of a MediaTek log selects up to 19 fields, one per bit, in
// bit order.
inline constexpr std::size_t kMtkFieldCount = 19;

// How a MediaTek record stores a coordinate, the speed and the height.
enum class MtkCoordinate {
    Single,  // IEEE single
    Double,  // IEEE double, narrowed to single
};
enum class MtkSpeed {
    CentimetresPerSecond,  // unsigned 32-bit
    KilometresPerHour,     // IEEE single
};
enum class MtkHeight {
    UpperThreeBytes,  // the upper three bytes of a little-endian single whose lowest byte is 0
    Single,           // IEEE single
};

// The record layout of a MediaTek model's log memory.
struct MtkRecordLayout {
    // Bytes of the field under each bit of the format word.
    std::array<std::uint8_t, kMtkFieldCount> fieldBytes;
    MtkCoordinate coordinates;  // latitude (0x4) and longitude (0x8)
    std::uint32_t speedField;   // the format-word bit that carries the speed
    MtkSpeed speed;
    std::uint32_t heightField;  // the format-word bit that carries the height
    MtkHeight height;
    // An optional '*' may stand between a record's fields and its checksum.
    bool starBeforeChecksum;
};

struct LoggerModel {
    std::string_view name;   // as the logger reports it; compared exactly
    ReplyFamily replies;     // family of the replies to its answers
    ModelCommand firstRead;  // what a read starts with after the product answer
    ModelCommand erase;      // what an erase starts with after the product answer
    ConnectAnswer onConnect;
    // Commands after a status query are held back until the logger has
    // acknowledged the query (it drops a command that comes earlier).
    bool holdsCommandsUntilAcknowledged;
    // The log memory layout of a MediaTek model; null for a model that sends
    // ready-made history and record packages.
    const MtkRecordLayout* memory;
    // The layout is read from the memory itself (its sector headers and
    // separators), `memory` only giving the standard field sizes: the generic
    // MediaTek logger (protocol/MtkGenericDecoder.h).
    bool layoutFromMemory = false;

    constexpr bool KeepsLogMemory() const { return memory != nullptr; }
};

// Every model the program speaks with.
std::span<const LoggerModel> LoggerModels();

// The row of a reported model name; null for a model the program does not
// know (it is then answered in $PHLX and nothing is started or decoded for it).
const LoggerModel* FindLoggerModel(std::string_view reportedName);

// Any MediaTek logger that answers $PMTK705 to the firmware query $PMTK605:
// the name "MTK", its log layout read from its memory. It is not among
// LoggerModels(): no logger reports it as a product name.
const LoggerModel& GenericMtkModel();

// The row of a model a memory image may be decoded as: a model with a fixed
// log memory layout, or "MTK"; null for any other name.
const LoggerModel* FindMemoryModel(std::string_view name);

// The names of the models with a fixed log memory layout, joined by `separator`
// ("DIV3000 or ZI-770").
std::string MemoryModelNames(std::string_view separator);

}  // namespace movra
