// The search's generic MediaTek pass: after the $PHLX and $PTSI passes every
// port is asked $PMTK605 at 115200 and then 38400 bit/s; position sentences do
// not end that wait, a $PMTK705 does, and the read then starts with the format
// register. MTK_SEARCH=0 leaves the pass out. All on the manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "app/Messages.h"
#include "protocol/Sentence.h"
#include "tests/app/ControllerFakes.h"

namespace movra::testing {
namespace {

struct Attempt {
    long long when;
    int baud;
    bool operator==(const Attempt&) const = default;
};

void PrintTo(const Attempt& a, std::ostream* os) {
    *os << a.when << "@" << a.baud;
}

// One port, "COM3", that opens; the settings file says MTK_SEARCH=`mtkSearch`
// (none when null).
void Create(ControllerRig& rig, const char* mtkSearch) {
    if (mtkSearch != nullptr) {
        std::ofstream(rig.scratch.File("Setting.ini"))
            << "[]\r\nMTK_SEARCH=" << mtkSearch << "\r\n";
    }
    rig.Create();
    rig.ports.ports = {"COM3"};
    rig.link.openable = {"COM3"};
}

std::vector<Attempt> Attempts(const ControllerRig& rig) {
    std::vector<Attempt> out;
    for (const auto& a : rig.link.attempts) {
        out.push_back({a.when, a.baud});
    }
    return out;
}

bool Journaled(const ControllerRig& rig, const std::string& entry) {
    return std::find(rig.journal.begin(), rig.journal.end(), entry) != rig.journal.end();
}

const std::string kQuery = BuildPmtkSentence("605", "QUERY FIRMWARE RELEASE");
const std::string kNoDevice =
    MessageEntry(kNoDeviceText, kDeviceConnectCaption, MessageIcon::Warning, MessageButtons::Ok);

TEST(GenericSearchTest, TwoMorePassesThenTheDrivesAndNothingWithTheSettingOff) {
    const struct {
        const char* setting;  // null: no settings file (the default)
        std::vector<Attempt> attempts;
        std::size_t queries;
    } cases[] = {
        {nullptr, {{100, 38400}, {1800, 115200}, {3500, 115200}, {5200, 38400}}, 2},
        {"1", {{100, 38400}, {1800, 115200}, {3500, 115200}, {5200, 38400}}, 2},
        {"0", {{100, 38400}, {1800, 115200}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting != nullptr ? c.setting : "default");
        ControllerRig rig;
        Create(rig, c.setting);
        rig.controller->ReadLogCommand();
        for (int i = 0; i < 100 && !Journaled(rig, kNoDevice); ++i) {
            rig.timers.Advance(100);
        }
        EXPECT_TRUE(Journaled(rig, kNoDevice));
        EXPECT_EQ(Attempts(rig), c.attempts);
        EXPECT_EQ(std::count(rig.link.writes.begin(), rig.link.writes.end(), kQuery),
                  static_cast<long>(c.queries));
        EXPECT_FALSE(rig.link.IsOpen());
    }
}

TEST(GenericSearchTest, OnlyTheFirmwareAnswerEndsTheWait) {
    ControllerRig rig;
    Create(rig, nullptr);
    rig.controller->ReadLogCommand();
    // Through the $PHLX and $PTSI passes to the first $PMTK605.
    while (rig.link.writes.empty() || rig.link.writes.back() != kQuery) {
        rig.timers.Advance(100);
        ASSERT_LT(rig.timers.now(), 10000);
    }
    const long long asked = rig.timers.now();
    // A logger (or a plain receiver) talking all the time is no answer.
    rig.link.Answer("$GPRMC,123519,A,3733.000,N,12700.000,E,000.0,000.0,130526,,*00\r\n");
    rig.timers.Advance(1400);
    EXPECT_EQ(rig.link.attempts.size(), 3u);
    // The answer, in a chunk with position sentences around it.
    rig.link.Answer("$GPGGA,1*00\r\n" + BuildPmtkSentence("705,AXN_1.30\x01,0000,20090609") +
                    "$GPGSA,1*00\r\n");
    rig.timers.Advance(3000);
    EXPECT_EQ(rig.link.attempts.size(), 3u) << "the search went on after " << asked;
    EXPECT_TRUE(rig.link.IsOpen());
    EXPECT_EQ(rig.link.baudRate, 115200);
    EXPECT_EQ(rig.link.writes.back(), BuildPmtkSentence("182,2,2", "QUERY LOG FORMAT"));
    EXPECT_EQ(rig.controller->protocol().reportedModel(), "MTK (AXN_1.30)");
}

// A MediaTek logger talks from the moment its port is opened: position
// sentences at its own speed, the same bytes garbled at the other. Once, the
// first of them ended the $PHLX wait at 38400 bit/s and the search stopped
// there for good, "connected" to a logger it never asked $PMTK605. With the
// generic search on, only a product answer ends those waits too; with it off,
// the first bytes still do.
TEST(GenericSearchTest, ChatterEndsNoProductWaitWhileTheGenericPassIsToCome) {
    const std::string position =
        "$GPRMC,123519,A,3733.000,N,12700.000,E,000.0,000.0,130526,,*00\r\n";
    const std::string garbled = "\xF8\x80\x00\xFE\x78\x86\xE0\x1E\xF8";
    const struct {
        const char* setting;  // null: no settings file (the default)
        std::vector<Attempt> attempts;
        bool asked605;
    } cases[] = {
        {nullptr, {{100, 38400}, {1800, 115200}, {3500, 115200}}, true},
        {"0", {{100, 38400}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting != nullptr ? c.setting : "default");
        ControllerRig rig;
        Create(rig, c.setting);
        rig.controller->ReadLogCommand();
        rig.timers.Advance(100);
        ASSERT_EQ(rig.link.baudRate, 38400);
        rig.link.Answer(position);
        rig.timers.Advance(1700);
        if (rig.link.baudRate == 115200) {
            rig.link.Answer(garbled);
        }
        rig.timers.Advance(1700);
        EXPECT_EQ(Attempts(rig), c.attempts);
        EXPECT_EQ(!rig.link.writes.empty() && rig.link.writes.back() == kQuery, c.asked605);
        EXPECT_TRUE(rig.link.IsOpen());
    }
}

}  // namespace
}  // namespace movra::testing
