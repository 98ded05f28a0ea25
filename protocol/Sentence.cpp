/*
 * Builds outgoing logger sentences and takes incoming ones apart. The three public builders differ
 * only in the family word they hand to one private helper. That helper adds the checksum and CR
 * LF, rejects anything over kMaxSentenceLength and traces what it returns. The field readers split
 * on commas and stop at '*', a NUL or the end of the text.
 */
#include "protocol/Sentence.h"

#include <cstdio>

#include "base/Trace.h"

namespace movra {
namespace {

std::string BuildSentence(std::string_view family, std::string_view body, std::string_view label) {
    std::string sentence;
    // One for '$' and five for '*', the two hex digits and CR LF.
    sentence.reserve(1 + family.size() + body.size() + 5);
    sentence += '$';
    sentence += family;
    sentence += body;
    char tail[8];
    // The '$' is in the text but SentenceChecksum skips it; e.g. "$AB" gives 0x41 ^ 0x42 = 0x03
    // and the tail "*03\r\n".
    std::snprintf(tail, sizeof tail, "*%02X\r\n", SentenceChecksum(sentence));
    sentence += tail;
    // Checked after the tail, so CR LF counts: 122 characters before '*' make 127 and pass, while
    // 123 make 128 and return empty with only the length message traced.
    if (sentence.size() > kMaxSentenceLength) {
        tracef("Sentence too long (%zu > %zu)\r\n", sentence.size(), kMaxSentenceLength);
        return {};
    }
    if (!label.empty()) {
        std::string heading = "[PC]==>[DEVICE] : ";
        heading += label;
        heading += "\r\n";
        trace(heading);
    }
    trace(sentence + "\r\n");
    return sentence;
}

}  // namespace

unsigned SentenceChecksum(std::string_view text) {
    unsigned sum = 0;
    for (char c : text) {
        // Stopping at '*' makes a complete sentence, checksum and CR LF included, give the same
        // value as its start alone.
        if (c == '*') {
            break;
        }
        if (c != '$') {
            sum ^= static_cast<unsigned char>(c);
        }
    }
    return sum;
}

std::string BuildPhlxSentence(std::string_view body, std::string_view label) {
    return BuildSentence("PHLX", body, label);
}

std::string BuildPmtkSentence(std::string_view body, std::string_view label) {
    return BuildSentence("PMTK", body, label);
}

std::string BuildProductQuery() {
    return BuildSentence("PTSI", "000,TSI", "READ PRODUCT");
}

std::string GetSentenceField(std::string_view sentence, int n) {
    if (n < 0) {
        return {};
    }
    int field = 0;
    std::size_t i = 0;
    const auto atEnd = [&](std::size_t at) {
        return at >= sentence.size() || sentence[at] == '*' || sentence[at] == '\0';
    };
    // Skips n commas; e.g. in "$PHLX902,5,12*3A" field 2 is "12", and field 3 is empty because '*'
    // comes before a third comma.
    while (field < n) {
        while (!atEnd(i) && sentence[i] != ',') {
            ++i;
        }
        if (atEnd(i)) {
            return {};
        }
        ++i;  // past the comma
        ++field;
    }
    std::string out;
    while (!atEnd(i) && sentence[i] != ',' && out.size() < kMaxFieldLength) {
        out += sentence[i++];
    }
    return out;
}

std::optional<std::size_t> FindThirdField(std::string_view sentence) {
    int commas = 0;
    for (std::size_t i = 0; i < sentence.size(); ++i) {
        const char c = sentence[i];
        if (c == '*' || c == '\0') {
            return std::nullopt;
        }
        if (c == ',' && ++commas == 3) {
            return i + 1;
        }
    }
    return std::nullopt;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 0;
}

}  // namespace movra
