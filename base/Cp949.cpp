#include "base/Cp949.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace movra {
namespace {

// One descriptor per direction and thread: iconv descriptors carry shift state
// and must not be shared between threads (loaders convert on workers).
class Converter {
public:
    Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
        if (cd_ == reinterpret_cast<iconv_t>(-1)) {
            throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " +
                                     to);
        }
    }
    ~Converter() { iconv_close(cd_); }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    // Converts `in`; `onBadInput` is called for an unconvertible sequence and
    // returns how many input bytes to skip and what to write instead.
    template <typename BadInput>
    std::string Run(std::string_view in, BadInput onBadInput) {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        std::string out;
        out.reserve(in.size() * 3 / 2 + 4);
        char* src = const_cast<char*>(in.data());
        size_t srcLeft = in.size();
        char buffer[1024];
        while (srcLeft > 0) {
            char* dst = buffer;
            size_t dstLeft = sizeof buffer;
            const size_t r = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
            out.append(buffer, static_cast<size_t>(dst - buffer));
            if (r != static_cast<size_t>(-1)) {
                continue;
            }
            if (errno == E2BIG) {
                continue;
            }
            // EILSEQ or EINVAL (cut short at the end): replace and go on.
            auto [skip, replacement] = onBadInput(std::string_view(src, srcLeft));
            if (skip > srcLeft) {
                skip = srcLeft;
            }
            src += skip;
            srcLeft -= skip;
            out += replacement;
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return out;
    }

private:
    iconv_t cd_;
};

size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 1;
}

}  // namespace

std::string Utf8ToCp949(std::string_view utf8) {
    thread_local Converter converter("CP949", "UTF-8");
    return converter.Run(utf8, [](std::string_view rest) {
        size_t n = Utf8SequenceLength(static_cast<unsigned char>(rest.front()));
        return std::pair<size_t, std::string_view>(n, "?");
    });
}

std::string Cp949ToUtf8(std::string_view cp949) {
    thread_local Converter converter("UTF-8", "CP949");
    return converter.Run(cp949, [](std::string_view) {
        return std::pair<size_t, std::string_view>(1, "\xEF\xBF\xBD");
    });
}

std::string CutCp949(std::string_view cp949, std::size_t maxBytes) {
    size_t end = 0;
    while (end < cp949.size()) {
        const auto c = static_cast<unsigned char>(cp949[end]);
        const size_t width = (c >= 0x81 && c <= 0xFE && end + 1 < cp949.size()) ? 2 : 1;
        if (end + width > maxBytes) {
            break;
        }
        end += width;
    }
    return std::string(cp949.substr(0, end));
}

std::string CutUtf8(std::string_view utf8, std::size_t maxBytes) {
    if (utf8.size() <= maxBytes) {
        return std::string(utf8);
    }
    size_t end = maxBytes;
    // Step back over continuation bytes to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
        --end;
    }
    return std::string(utf8.substr(0, end));
}

}  // namespace movra
