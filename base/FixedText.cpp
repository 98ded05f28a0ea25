#include "base/FixedText.h"

#include <bit>
#include <charconv>
#include <cstdint>

namespace movra {
namespace {

// GCC and clang have it; __extension__ tells -Wpedantic that we know.
__extension__ typedef unsigned __int128 u128;

constexpr std::uint64_t kPowersOfTen[] = {1,         10,         100,         1000,
                                          10000,     100000,     1000000,     10000000,
                                          100000000, 1000000000, 10000000000, 100000000000};

// Two digits at a time, the way integer printing is usually done fast.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// `value` in decimal, exactly `width` digits with leading zeros.
inline __attribute__((always_inline)) void WriteDigits(char* out, std::uint64_t value, int width) {
    char* p = out + width;
    while (p - out >= 2) {
        const auto pair = static_cast<unsigned>(value % 100) * 2;
        value /= 100;
        p -= 2;
        p[0] = kDigitPairs[pair];
        p[1] = kDigitPairs[pair + 1];
    }
    if (p > out) {
        *--p = static_cast<char>('0' + value % 10);
    }
}

int DigitCount(std::uint64_t value) {
    int n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

char* WriteInteger(char* out, std::uint64_t value) {
    const int width = DigitCount(value);
    WriteDigits(out, value, width);
    return out + width;
}

char* WriteInteger(char* out, u128 value) {
    if (value <= UINT64_MAX) {
        return WriteInteger(out, static_cast<std::uint64_t>(value));
    }
    // High part, then the low 19 digits with their leading zeros.
    constexpr std::uint64_t kTen19 = 10000000000000000000ull;
    out = WriteInteger(out, value / kTen19);
    WriteDigits(out, static_cast<std::uint64_t>(value % kTen19), 19);
    return out + 19;
}

void WritePair(char* out, std::uint32_t value) {  // value < 100
    out[0] = kDigitPairs[value * 2];
    out[1] = kDigitPairs[value * 2 + 1];
}

// The integer part of a position, height or speed has at most four digits:
// those are written without a loop.
char* WriteIntegerPart(char* out, std::uint64_t value) {
    if (value < 100) {
        if (value < 10) {
            *out = static_cast<char>('0' + value);
            return out + 1;
        }
        WritePair(out, static_cast<std::uint32_t>(value));
        return out + 2;
    }
    if (value < 10000) {
        const auto v = static_cast<std::uint32_t>(value);
        if (value < 1000) {
            *out = static_cast<char>('0' + v / 100);
            WritePair(out + 1, v % 100);
            return out + 3;
        }
        WritePair(out, v / 100);
        WritePair(out + 2, v % 100);
        return out + 4;
    }
    return WriteInteger(out, value);
}

// `value` (below 10^Width, Width at most 9) with leading zeros, in 32-bit
// arithmetic: pairs from the front, with constant divisors.
template <int Width>
void WriteFraction(char* out, std::uint32_t value) {
    if constexpr (Width % 2 == 1) {
        constexpr auto kRest = static_cast<std::uint32_t>(kPowersOfTen[Width - 1]);
        *out++ = static_cast<char>('0' + value / kRest);
        value %= kRest;
    }
    if constexpr (Width >= 2) {
        constexpr auto kRest = static_cast<std::uint32_t>(kPowersOfTen[(Width / 2) * 2 - 2]);
        WritePair(out, value / kRest);
        WriteFraction<(Width / 2) * 2 - 2>(out + 2, value % kRest);
    }
}

// `scaled` (a value times 10^Decimals) with its decimal point. A constant
// divisor becomes a multiplication, and the decimals a fixed run.
template <int Decimals>
char* WriteScaled(char* out, std::uint64_t scaled) {
    constexpr std::uint64_t kScale = kPowersOfTen[Decimals];
    out = WriteIntegerPart(out, scaled / kScale);
    *out++ = '.';
    WriteFraction<Decimals>(out, static_cast<std::uint32_t>(scaled % kScale));
    return out + Decimals;
}

// Bits of 10^decimals (its bit width), to tell when a product fits 64 bits.
constexpr int kScaleBits[] = {1, 4, 7, 10, 14, 17, 20, 24, 27, 30};

// `scaled` (the value times 10^decimals, rounded) with its decimal point.
char* WriteScaledValue(char* out, std::uint64_t scaled, int decimals) {
    // The CSV columns (six decimals, four a row) and the map calls (nine,
    // two a point): with the count known, the divisor is a constant.
    switch (decimals) {
        case 6:
            return WriteScaled<6>(out, scaled);
        case 9:
            return WriteScaled<9>(out, scaled);
        default:
            break;
    }
    const std::uint64_t scale = kPowersOfTen[decimals];
    out = WriteInteger(out, scaled / scale);
    if (decimals > 0) {
        *out++ = '.';
        WriteDigits(out, scaled % scale, decimals);
        out += decimals;
    }
    return out;
}

char* Fallback(char* out, double value, int decimals) {
    const auto result =
        std::to_chars(out, out + kFixedTextRoom, value, std::chars_format::fixed, decimals);
    return result.ptr;
}

}  // namespace

char* AppendFixed(char* out, double value, int decimals) {
    if (decimals < 0) {
        decimals = 0;
    } else if (decimals > 40) {
        decimals = 40;
    }
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const bool negative = (bits >> 63) != 0;
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    // value = mantissa * 2^exponent exactly.
    std::uint64_t mantissa = biased == 0 ? fraction : fraction | (std::uint64_t{1} << 52);
    int exponent = (biased == 0 ? 1 : biased) - 1075;
    // Beyond nine decimals or 2^44 the scaled value may not fit 128 bits;
    // infinities and NaN have their own spelling. The library's conversion
    // gives printf's digits there too, only slower.
    if (biased == 0x7FF || decimals > 9 || exponent > 44) {
        return Fallback(out, value, decimals);
    }
    const std::uint64_t scale = kPowersOfTen[decimals];
    if (negative) {
        *out++ = '-';
    }
    if (mantissa == 0) {
        return WriteScaledValue(out, 0, decimals);
    }
    // The low zero bits of the mantissa change nothing. A float widened (a
    // position, a height) keeps at most 24 bits then, and its value times
    // 10^decimals fits 64 bits: no 128-bit arithmetic for most columns.
    const int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    exponent += zeros;
    const int productBits = std::bit_width(mantissa) + kScaleBits[decimals];
    if (exponent >= 0 && productBits + exponent <= 64) {
        return WriteScaledValue(out, (mantissa << exponent) * scale, decimals);
    }
    if (exponent < 0 && exponent > -64 && productBits <= 64) {
        const std::uint64_t product = mantissa * scale;
        const int shift = -exponent;
        std::uint64_t scaled = product >> shift;
        // Rounded half-way to the even one.
        const std::uint64_t rest = product & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        if (rest > half || (rest == half && (scaled & 1) != 0)) {
            ++scaled;
        }
        return WriteScaledValue(out, scaled, decimals);
    }
    // value * 10^decimals, rounded to an integer: half-way to the even one.
    u128 scaled = 0;
    if (exponent >= 0) {
        scaled = (u128{mantissa} << exponent) * scale;  // below 2^127
    } else {
        const u128 product = u128{mantissa} * scale;  // below 2^83
        const int shift = -exponent;
        if (shift < 128) {
            scaled = product >> shift;
            const u128 rest = product & ((u128{1} << shift) - 1);
            const u128 half = u128{1} << (shift - 1);
            if (rest > half || (rest == half && (scaled & 1) != 0)) {
                ++scaled;
            }
        }
        // A shift of 128 or more leaves less than 2^-45: it rounds to 0.
    }
    if (scaled <= UINT64_MAX) {
        return WriteScaledValue(out, static_cast<std::uint64_t>(scaled), decimals);
    }
    out = WriteInteger(out, scaled / scale);
    if (decimals > 0) {
        *out++ = '.';
        WriteDigits(out, static_cast<std::uint64_t>(scaled % scale), decimals);
        out += decimals;
    }
    return out;
}

}  // namespace movra
