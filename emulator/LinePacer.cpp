/*
 * Keeps a byte credit that grows with elapsed time only on busy ticks, is capped at 20 ms of line
 * time, and shrinks as bytes are spent.
 */
#include "emulator/LinePacer.h"

#include <algorithm>

namespace movra::emulator {

void LinePacer::Tick(Clock::time_point now, bool busy) {
    // The first tick earns nothing, as there is no earlier time to measure from.
    const double elapsed = started_ ? std::chrono::duration<double>(now - last_).count() : 0.0;
    started_ = true;
    last_ = now;
    if (!Paced() || !busy) {
        allowance_ = 0;
        return;
    }
    // Example: 38400 baud gives 3840 bytes/s and a cap of 76.8 bytes.
    const double bytesPerSecond = baud_ / 10.0;
    // At least one byte, or a very slow line would never send one.
    const double catchUp = std::max(1.0, bytesPerSecond * 0.02);
    allowance_ = std::min(catchUp, allowance_ + elapsed * bytesPerSecond);
}

std::size_t LinePacer::Allowance(std::size_t unpacedLimit) const {
    if (!Paced()) {
        return unpacedLimit;
    }
    // A credit below one byte allows nothing; its fraction carries into the next tick.
    return allowance_ >= 1 ? static_cast<std::size_t>(allowance_) : 0;
}

void LinePacer::Spend(std::size_t bytes) {
    if (Paced()) {
        allowance_ -= static_cast<double>(bytes);
    }
}

}  // namespace movra::emulator
