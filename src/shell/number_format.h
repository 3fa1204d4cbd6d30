#pragma once
// Free-form number text and picture templates: every number the program shows, prints or
// writes goes through here.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

enum class Placement {
    Screen,      // leading blank or "-", one trailing blank
    String,      // leading blank or "-", no trailing blank
    RecordFile,  // "-" only for negatives, no blanks
};

std::string formatNumber(int value, Placement placement);
std::string formatNumber(float value, Placement placement);
std::string formatNumber(double value, Placement placement) = delete;  // say which precision
// The free-form real text rounded to the given number of significant digits in place of 7
// (plain while it needs at most that many digits either side of the point); the definition
// file uses it for the few values that 7 digits would not read back exactly.
std::string formatRealWithDigits(float value, Placement placement, int significantDigits);

struct TemplateItem {
    enum class Kind { Integer, Real, Text } kind;
    double number = 0;
    std::string text;
    TemplateItem(int v) : kind(Kind::Integer), number(v) {}
    TemplateItem(float v) : kind(Kind::Real), number(v) {}
    TemplateItem(std::string v) : kind(Kind::Text), text(std::move(v)) {}
    TemplateItem(const char* v) : kind(Kind::Text), text(v) {}
};

std::string formatWithTemplate(std::string_view pictureTemplate, const std::vector<TemplateItem>& items);
