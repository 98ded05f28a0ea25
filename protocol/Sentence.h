#pragma once

// The NMEA-style sentences spoken with the loggers: building outgoing ones with
// their checksum, and taking incoming ones apart field by field.
//
// An outgoing sentence is "$" + family word + body + "*" + two upper-case hex
// digits + CR LF. The checksum is the exclusive-or of "$" + family + body up to
// the first '*', with every '$' byte left out.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace movra {

// A sentence never exceeds this many characters (CR LF included); the loggers'
// receive buffers are 128 bytes with the terminating NUL.
inline constexpr std::size_t kMaxSentenceLength = 127;

// A field copied out of a sentence has at most this many characters.
inline constexpr std::size_t kMaxFieldLength = 127;

// Each builder returns the whole sentence, CR LF included, or an empty string
// when it would be longer than kMaxSentenceLength (the caller then writes
// nothing). The trace gets "[PC]==>[DEVICE] : " + label + "\r\n" when a label is
// given (non-empty), then the sentence and a further "\r\n".
std::string BuildPhlxSentence(std::string_view body, std::string_view label = {});
std::string BuildPmtkSentence(std::string_view body, std::string_view label = {});
// The $PTSI product query, body "000,TSI", label "READ PRODUCT".
std::string BuildProductQuery();

// The checksum of "$" + family + body as the builders compute it (exposed for
// the emulator and tests). `text` is the sentence start, "$" included.
unsigned SentenceChecksum(std::string_view text);

// Field n of an incoming sentence: fields are separated by commas and end at
// the first '*' (or the end of the text, or a NUL); field 0 is the family word
// with the answer number ("$PHLX902"). A missing field gives an empty text; at
// most kMaxFieldLength characters are returned.
std::string GetSentenceField(std::string_view sentence, int n);

// Position of the first character of field 3, or nullopt when a '*' or the end
// of the text comes first.
std::optional<std::size_t> FindThirdField(std::string_view sentence);

// 0-9 for '0'-'9', 10-15 for 'A'-'F'; anything else (lower case too) gives 0.
int HexDigitValue(char c);

}  // namespace movra
