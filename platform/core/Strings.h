#pragma once
// A list of strings. Strings are raw bytes: a GIF comment sub-block may hold
// any byte, including zero.
#include <string>
#include <vector>

namespace vv {

class TStrings {
public:
    TStrings() = default;
    TStrings(std::initializer_list<std::string> items) : FItems(items) {}

    int Count() const { return static_cast<int>(FItems.size()); }
    const std::string& operator[](int i) const { return FItems.at(static_cast<std::size_t>(i)); }
    std::string& operator[](int i) { return FItems.at(static_cast<std::size_t>(i)); }
    void Add(std::string s) { FItems.push_back(std::move(s)); }
    void Insert(int i, std::string s) { FItems.insert(FItems.begin() + i, std::move(s)); }
    void Delete(int i) { FItems.erase(FItems.begin() + i); }
    void Clear() { FItems.clear(); }
    void Assign(const TStrings& other) { FItems = other.FItems; }
    // The lines joined with "\n" (the editor's memo text).
    std::string Text() const;
    // Splits at line breaks ("\r\n", "\n" or "\r"); a final break adds no empty line.
    void SetText(const std::string& text);
    // Splits at line breaks ("\r\n", "\n" or "\r"); a final break adds no empty line.

    auto begin() const { return FItems.begin(); }
    auto end() const { return FItems.end(); }
    friend bool operator==(const TStrings&, const TStrings&) = default;

private:
    std::vector<std::string> FItems;
};

using TStringList = TStrings;

} // namespace vv
