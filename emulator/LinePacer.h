#pragma once

// How fast a logger's bytes may leave it on a serial line: ten bits a byte
// (start, eight data bits, stop) at the line speed. The pseudo-terminal server
// paces the emulator with it (`--pace`), and the link benchmark measures the
// host against the same pace.
//
// The line earns credit only while it has something to send: a UART cannot
// save up idle time, so a reply after a pause starts at the line rate, not in
// a burst. A busy line may catch up at most 20 ms, so that the serving
// thread's own scheduling delays are not charged to the host.

#include <chrono>
#include <cstddef>

namespace movra::emulator {

class LinePacer {
public:
    using Clock = std::chrono::steady_clock;

    // `baud` in bit/s; 0 leaves the line unpaced.
    explicit LinePacer(int baud = 0) { SetBaud(baud); }

    void SetBaud(int baud) { baud_ = baud > 0 ? baud : 0; }
    bool Paced() const { return baud_ > 0; }

    // Once per turn of the serving loop: `busy` says whether the line had
    // bytes to send in the interval since the last turn.
    void Tick(Clock::time_point now, bool busy);

    // Bytes that may go out now (`unpacedLimit` when the line is not paced),
    // and those that did.
    std::size_t Allowance(std::size_t unpacedLimit) const;
    void Spend(std::size_t bytes);

    // How long the serving loop may wait for the line when nothing else wakes
    // it: briefly while bytes wait for their turn, else longer.
    int WaitMs(bool busy) const { return Paced() && busy ? 1 : 20; }

private:
    int baud_ = 0;
    double allowance_ = 0;
    bool started_ = false;
    Clock::time_point last_{};
};

}  // namespace movra::emulator
