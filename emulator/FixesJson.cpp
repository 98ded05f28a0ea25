/*
 * Turns JSON text into a FixList, checking each fix in order and stopping at the first bad one
 * with an error that names its position. ReadFixesJsonFile loads a whole file and hands the text
 * to ParseFixesJson, putting the path in front of any error. Times may be integer seconds or UTC
 * text, which the anonymous helper converts with timegm.
 */
#include "emulator/FixesJson.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace movra::emulator {
namespace {

using nlohmann::json;

std::optional<std::int64_t> ParseUtcText(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char zone = 0;
    // All seven fields and a 'Z' must be present; text after the Z is ignored. Each field is
    // bounded only by its widest range, so day 31 passes for any month, and second 60 is allowed
    // for a leap second.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute,
                    &second, &zone) != 7 ||
        zone != 'Z' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        second > 60) {
        return std::nullopt;
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<std::int64_t>(timegm(&tm));
}

bool Finite(const json& v) {
    // True only for a JSON number whose value as a double is finite.
    return v.is_number() && std::isfinite(v.get<double>());
}

}  // namespace

std::optional<FixList> ParseFixesJson(std::string_view text, std::string& error) {
    // The non-throwing parse: bad text yields a discarded value instead of an exception.
    const json doc = json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        error = "not valid JSON";
        return std::nullopt;
    }
    const json* list = &doc;
    // A top-level object without "fixes" falls through to the array check and is rejected.
    if (doc.is_object() && doc.contains("fixes")) {
        list = &doc["fixes"];
    }
    if (!list->is_array()) {
        error = "expected an array of fixes";
        return std::nullopt;
    }
    FixList fixes;
    for (std::size_t i = 0; i < list->size(); ++i) {
        const json& item = (*list)[i];
        // Fixes are counted from 1 in messages.
        const std::string where = "fix " + std::to_string(i + 1) + ": ";
        if (!item.is_object()) {
            error = where + "not an object";
            return std::nullopt;
        }
        Fix fix;
        const json* time = item.contains("time") ? &item["time"] : nullptr;
        // An integer is taken as seconds since 1970; a floating-point time falls to the
        // missing-time error.
        if (time != nullptr && time->is_number_integer()) {
            fix.utc = time->get<std::int64_t>();
        } else if (time != nullptr && time->is_string()) {
            const auto utc = ParseUtcText(time->get<std::string>());
            if (!utc) {
                error = where + "time \"" + time->get<std::string>() +
                        "\" is not like 2024-05-13T08:10:00Z";
                return std::nullopt;
            }
            fix.utc = *utc;
        } else {
            error = where + "\"time\" missing or not a number or text";
            return std::nullopt;
        }
        if (!item.contains("lat") || !item.contains("lon") || !Finite(item["lat"]) ||
            !Finite(item["lon"])) {
            error = where + "\"lat\" and \"lon\" must be numbers";
            return std::nullopt;
        }
        fix.lat = item["lat"].get<double>();
        fix.lon = item["lon"].get<double>();
        // The bounds are inclusive: exactly 90 or 180 passes.
        if (std::fabs(fix.lat) > 90.0 || std::fabs(fix.lon) > 180.0) {
            error = where + "position out of range";
            return std::nullopt;
        }
        // Height and speed are optional and stay 0 when absent, but a key that is present must
        // hold a finite number.
        for (const auto& [key, into] : {std::pair<const char*, double*>{"height", &fix.heightM},
                                        std::pair<const char*, double*>{"speed", &fix.speedKmh}}) {
            if (item.contains(key)) {
                if (!Finite(item[key])) {
                    error = where + "\"" + key + "\" must be a number";
                    return std::nullopt;
                }
                *into = item[key].get<double>();
            }
        }
        if (item.contains("button")) {
            if (!item["button"].is_boolean()) {
                error = where + "\"button\" must be true or false";
                return std::nullopt;
            }
            fix.button = item["button"].get<bool>();
        }
        fixes.push_back(fix);
    }
    return fixes;
}

std::optional<FixList> ReadFixesJsonFile(const std::string& path, std::string& error) {
    // Binary mode hands the bytes to the parser unchanged.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    auto fixes = ParseFixesJson(text.str(), error);
    if (!fixes) {
        // Gives messages such as "drive.json: fix 3: position out of range"; on success `error` is
        // left untouched.
        error = path + ": " + error;
    }
    return fixes;
}

}  // namespace movra::emulator
