#include "protocol/LoggerModel.h"

#include <bit>

#include "protocol/Sentence.h"

namespace movra {
namespace {

constexpr ModelCommand kNoCommand{};
constexpr ModelCommand kQueryLogAddress{ReplyFamily::Pmtk, "182,2,8", "QUERY LOG STATUS-ADDRESS"};
constexpr ModelCommand kPhlxErase{ReplyFamily::Phlx, "839", "ERASE ALL LOG"};

// The DIV3000 writes singles, the speed before the height, and the height in
// three bytes.
constexpr MtkRecordLayout kDiv3000Layout{
    .fieldBytes = {4, 2, 4, 4, 4, 3, 4, 2, 4, 2, 2, 2, 2, 4, 2, 2, 2, 2, 2},
    .coordinates = MtkCoordinate::Single,
    .speedField = 0x10,
    .speed = MtkSpeed::CentimetresPerSecond,
    .heightField = 0x20,
    .height = MtkHeight::UpperThreeBytes,
    .starBeforeChecksum = false,
};

// The ZI-770 writes double coordinates, the height before the speed, and may
// put a '*' before each record's checksum.
constexpr MtkRecordLayout kZi770Layout{
    .fieldBytes = {4, 2, 8, 8, 4, 4, 4, 2, 4, 2, 2, 2, 2, 4, 2, 2, 2, 2, 2},
    .coordinates = MtkCoordinate::Double,
    .speedField = 0x20,
    .speed = MtkSpeed::KilometresPerHour,
    .heightField = 0x10,
    .height = MtkHeight::Single,
    .starBeforeChecksum = true,
};

constexpr LoggerModel kModels[] = {
    {
        .name = "DIV3000",
        .replies = ReplyFamily::Pmtk,
        .firstRead = kQueryLogAddress,
        .erase = kPhlxErase,
        .onConnect = ConnectAnswer::Nothing,
        .holdsCommandsUntilAcknowledged = false,
        .memory = &kDiv3000Layout,
        .layoutFromMemory = false,
    },
    {
        .name = "ZIV3000Erev",
        .replies = ReplyFamily::Phlx,
        .firstRead = {ReplyFamily::Phlx, "832", "HW VER"},
        .erase = kPhlxErase,
        .onConnect = ConnectAnswer::QueryHistoryNumber,
        .holdsCommandsUntilAcknowledged = false,
        .memory = nullptr,
        .layoutFromMemory = false,
    },
    // An "RA260" is left to itself on a read: it answers with its connect
    // message on its own. It cannot be erased.
    {
        .name = "RA260",
        .replies = ReplyFamily::Phlx,
        .firstRead = kNoCommand,
        .erase = kNoCommand,
        .onConnect = ConnectAnswer::FastLink,
        .holdsCommandsUntilAcknowledged = false,
        .memory = nullptr,
        .layoutFromMemory = false,
    },
    {
        .name = "ZI-770",
        .replies = ReplyFamily::Pmtk,
        .firstRead = kQueryLogAddress,
        .erase = {ReplyFamily::Pmtk, "182,6,1", "ERASE ALL LOG"},
        .onConnect = ConnectAnswer::Nothing,
        .holdsCommandsUntilAcknowledged = true,
        .memory = &kZi770Layout,
        .layoutFromMemory = false,
    },
};

// The standard field sizes the generic logger's register selects (the
// ZI-770's, which is one of these loggers); its Holux variants are told apart
// by the register itself.
constexpr MtkRecordLayout kStandardLayout = kZi770Layout;

constexpr LoggerModel kGenericMtk{
    .name = "MTK",
    .replies = ReplyFamily::Pmtk,
    .firstRead = {ReplyFamily::Pmtk, "182,2,2", "QUERY LOG FORMAT"},
    .erase = {ReplyFamily::Pmtk, "182,6,1", "ERASE ALL LOG"},
    .onConnect = ConnectAnswer::Nothing,
    .holdsCommandsUntilAcknowledged = false,
    .memory = &kStandardLayout,
    .layoutFromMemory = true,
};

// The decoder trusts a layout to read no field beyond its size; a row that
// broke that would read past a record.
constexpr std::size_t FieldBytesOf(const MtkRecordLayout& layout, std::uint32_t field) {
    return layout.fieldBytes[static_cast<std::size_t>(std::countr_zero(field))];
}

constexpr bool Consistent(const MtkRecordLayout& layout) {
    const std::size_t coordinate = layout.coordinates == MtkCoordinate::Double ? 8 : 4;
    const std::size_t height = layout.height == MtkHeight::UpperThreeBytes ? 3 : 4;
    const auto own = [](std::uint32_t field) {
        // One bit, and none of time, latitude, longitude or record reason.
        return std::has_single_bit(field) && (field & 0x2000Du) == 0 &&
               std::countr_zero(field) < static_cast<int>(kMtkFieldCount);
    };
    return layout.fieldBytes[0] == 4 && layout.fieldBytes[2] == coordinate &&
           layout.fieldBytes[3] == coordinate && layout.fieldBytes[17] == 2 &&
           own(layout.speedField) && own(layout.heightField) &&
           layout.speedField != layout.heightField &&
           FieldBytesOf(layout, layout.speedField) == 4 &&
           FieldBytesOf(layout, layout.heightField) == height;
}

static_assert(Consistent(kDiv3000Layout));
static_assert(Consistent(kZi770Layout));

}  // namespace

std::string BuildModelCommand(const ModelCommand& command) {
    if (!command.Exists()) {
        return {};
    }
    return command.family == ReplyFamily::Pmtk ? BuildPmtkSentence(command.body, command.label)
                                               : BuildPhlxSentence(command.body, command.label);
}

std::span<const LoggerModel> LoggerModels() {
    return kModels;
}

const LoggerModel* FindLoggerModel(std::string_view reportedName) {
    for (const LoggerModel& model : kModels) {
        if (model.name == reportedName) {
            return &model;
        }
    }
    return nullptr;
}

const LoggerModel& GenericMtkModel() {
    return kGenericMtk;
}

const LoggerModel* FindMemoryModel(std::string_view name) {
    if (name == kGenericMtk.name) {
        return &kGenericMtk;
    }
    const LoggerModel* model = FindLoggerModel(name);
    return model != nullptr && model->KeepsLogMemory() ? model : nullptr;
}

std::string MemoryModelNames(std::string_view separator) {
    std::string names;
    for (const LoggerModel& model : kModels) {
        if (!model.KeepsLogMemory()) {
            continue;
        }
        if (!names.empty()) {
            names += separator;
        }
        names += model.name;
    }
    return names;
}

}  // namespace movra
