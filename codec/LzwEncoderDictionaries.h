#pragma once
// The LZW encoder's dictionaries: (prefix code, pixel) to code, each shaped
// for one range of pixel depths, and the table of known 8-pixel continuations
// that lets long strings advance 8 pixels per lookup. Internal to the encoder.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace vv::lzw {

constexpr std::uint32_t CodeMask = 0xFFF;
constexpr std::size_t MaxCodes = 4096;

// A dictionary slot: where the entry for (prefix, pixel) is or belongs, and
// what it holds (the hash table's found slot: the code alone).
struct TSlot {
    std::uint32_t* At;
    std::uint32_t Entry;
    bool Found;
};

// Random bits per pixel value, for the hash of strings.
struct TPixelKeys {
    std::uint32_t Of[256];
    constexpr TPixelKeys() : Of() {
        std::uint64_t state = 0x9E3779B97F4A7C15u;
        for (std::uint32_t& key : Of) {
            state += 0x9E3779B97F4A7C15u;
            std::uint64_t z = state;
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
            key = static_cast<std::uint32_t>(z ^ (z >> 31));
        }
    }
};
inline constexpr TPixelKeys PixelKeys;

// The hash of a string with pixel appended. Each pixel rolls it on, so that
// the slot of the next lookup follows from the pixels alone and does not
// wait for the code the last lookup finds: a rotation and an addition a
// pixel (the carries keep runs of one value from repeating the hash every
// 32 pixels, as an exclusive or would). A string of one pixel rolls on
// from 0.
inline std::uint32_t RollStringHash(std::uint32_t hash, std::uint32_t pixel) {
    return std::rotl(hash, 5) + PixelKeys.Of[pixel];
}

// Open addressing with linear probing, keyed by (prefix, pixel) and placed
// by the hash of the string's pixels; any pixel of 8 bits. The table's size
// is a power of two chosen per picture. Roomy: the loop for long strings
// first asks the recent-child table and takes known 8-pixel continuations,
// after which the string's hash comes from the table of hashes per code; a
// compact one keeps no such tables.
template <bool Roomy> class THashDictionary {
public:
    static constexpr bool Direct = false;
    static constexpr bool Hops = false;
    static constexpr bool Hashed = true;
    static constexpr bool Jumps = Roomy;
    static constexpr bool Recent = Roomy;
    static constexpr std::uint32_t EmptySlot = 0xFFFFFFFFu;
    static constexpr int RoomyHashBits = 15; // 4096 codes, an eighth full
    static constexpr std::uint32_t NoChild = 0xFFFFFFFFu;

    // table: 2^hashBits slots (RoomyHashBits when roomy); recentChild and
    // codeHashes: a slot per code when roomy.
    THashDictionary(std::uint32_t* table, int hashBits, std::uint32_t* recentChild, std::uint32_t* codeHashes,
                    std::uint32_t codes)
        : RecentChild(recentChild), FTable(table), FCodeHashes(codeHashes), FMask((1u << hashBits) - 1),
          FShift(32 - hashBits), FCodes(codes) {}
    void Clear() {
        std::fill_n(FTable, FMask + 1, EmptySlot);
        if constexpr (Roomy) std::fill_n(RecentChild, FCodes, NoChild);
    }
    // hash: the string's with pixel appended. A found slot's entry is the
    // code: the key above it cancels out, which at once tells a hit; an
    // empty slot keeps high bits no key has (codes end at 4094).
    TSlot Find(std::uint32_t prefix, std::uint32_t pixel, std::uint32_t hash) const {
        const std::uint32_t key = EntryFor(prefix, pixel, 0);
        std::uint32_t slot = Home(hash);
        if ((FTable[slot] ^ key) > CodeMask && FTable[slot] != EmptySlot) slot = ProbeOn(slot, key);
        const std::uint32_t code = FTable[slot] ^ key;
        return {FTable + slot, code, code <= CodeMask};
    }
    static std::uint32_t EntryFor(std::uint32_t prefix, std::uint32_t pixel, std::uint32_t code) {
        return prefix << 20 | pixel << 12 | code;
    }
    static std::uint32_t PrefixOf(std::uint32_t entry) { return entry >> 20; }
    void Add(const TSlot& slot, std::uint32_t prefix, std::uint32_t pixel, std::uint32_t code, std::uint32_t hash) {
        *slot.At = EntryFor(prefix, pixel, code);
        if constexpr (Roomy) FCodeHashes[code] = hash;
    }
    // The hash of code's string, for codes added since the last clear.
    std::uint32_t HashOf(std::uint32_t code) const { return FCodeHashes[code]; }
    static std::uint32_t CodeOf(std::uint32_t entry) { return entry & CodeMask; }

    std::uint32_t* const RecentChild;

    std::uint32_t* Table() const { return FTable; }
    // The slot where probing for a string of the given hash starts.
    std::uint32_t Home(std::uint32_t hash) const {
        if constexpr (Roomy) return hash >> (32 - RoomyHashBits);
        return hash >> FShift;
    }
    // Probing on past slot, which holds another key: the slot of key, or the
    // empty slot that ends the run.
    std::uint32_t ProbeOn(std::uint32_t slot, std::uint32_t key) const {
        do slot = (slot + 1) & FMask;
        while ((FTable[slot] ^ key) > CodeMask && FTable[slot] != EmptySlot);
        return slot;
    }

private:
    std::uint32_t* FTable;
    std::uint32_t* FCodeHashes;
    std::uint32_t FMask;
    int FShift;
    std::uint32_t FCodes;
};

// Direct table entries hold the generation above the code.
constexpr unsigned GenerationShift = 12;
constexpr std::uint32_t GenerationLimit = 1u << (32 - GenerationShift);

// A table indexed by prefix and pixel together: one load per pixel, and a
// clear only starts a new generation. The pixel's bits in the index are a
// constant so that the index costs no variable shift.
template <unsigned IndexBits> class TDirectDictionary {
public:
    static constexpr bool Direct = true;
    static constexpr bool Hops = false;
    static constexpr bool Hashed = false;
    static constexpr bool Jumps = true;
    static constexpr bool Recent = false;
    TDirectDictionary(std::uint32_t* children, std::size_t size, std::uint32_t& generation)
        : FChildren(children), FSize(size), FGeneration(generation) {}
    void Clear() {
        if (++FGeneration == GenerationLimit) {
            std::fill_n(FChildren, FSize, 0u);
            FGeneration = 1;
        }
        FStamp = FGeneration << GenerationShift;
    }
    TSlot Find(std::uint32_t prefix, std::uint32_t pixel, std::uint32_t /*hash*/) const {
        std::uint32_t* at = FChildren + (prefix << IndexBits | pixel);
        const std::uint32_t entry = *at;
        return {at, entry, entry >> GenerationShift == FGeneration};
    }
    std::uint32_t EntryFor(std::uint32_t, std::uint32_t, std::uint32_t code) const { return FStamp | code; }
    void Add(const TSlot& slot, std::uint32_t, std::uint32_t, std::uint32_t code, std::uint32_t /*hash*/) {
        *slot.At = FStamp | code;
    }
    static std::uint32_t CodeOf(std::uint32_t entry) { return entry & CodeMask; }

private:
    std::uint32_t* FChildren;
    std::size_t FSize;
    std::uint32_t& FGeneration;
    std::uint32_t FStamp = 0;
};

// Where every code of a 1-bit picture leads in the next 4 pixels: hop entry
// (code, 4 pixels as a nibble, first pixel highest) holds the longest string
// along those pixels that the dictionary knows and, above its code, how many
// of the 4 pixels it takes. A string thus advances 4 pixels per load; adding
// a code rewrites the entries of its 4 nearest ancestors that now reach it.
// Entries of a code are written when the code is made, so a clear resets
// only the roots. Single pixels (the end of the picture) take the child table.
class TBitHopDictionary {
public:
    static constexpr bool Direct = true;
    static constexpr bool Hops = true;
    static constexpr bool Hashed = false;
    static constexpr bool Jumps = false;
    static constexpr bool Recent = false;
    static constexpr unsigned HopPixels = 4;
    static constexpr unsigned TakenShift = 12;
    static constexpr std::size_t HopEntries = MaxCodes << HopPixels;

    // hops: HopEntries entries; children: 2 per code; parents, lastPixels: 1 per code.
    TBitHopDictionary(std::uint16_t* hops, std::uint32_t* children, std::uint16_t* parents, std::uint8_t* lastPixels,
                      std::uint32_t rootCount)
        : FHops(hops), FChildren(children), FParents(parents), FLastPixels(lastPixels), FRootCount(rootCount) {}
    void Clear() {
        for (std::uint32_t root = 0; root < FRootCount; ++root) MakeLeaf(root);
    }
    // The 4 pixels (0 or 1 each) at pixels as a hop index.
    static std::uint32_t NibbleAt(const std::uint8_t* pixels) {
        std::uint32_t four;
        std::memcpy(&four, pixels, 4);
        return (four * 0x08040201u) >> 24;
    }
    std::uint32_t Hop(std::uint32_t prefix, std::uint32_t nibble) const { return FHops[prefix << HopPixels | nibble]; }
    TSlot Find(std::uint32_t prefix, std::uint32_t pixel, std::uint32_t /*hash*/) const {
        std::uint32_t* at = FChildren + (prefix << 1 | pixel);
        return {at, *at, *at != 0};
    }
    void Add(const TSlot& slot, std::uint32_t prefix, std::uint32_t pixel, std::uint32_t code, std::uint32_t /*hash*/) {
        *slot.At = code;
        MakeLeaf(code);
        FParents[code] = static_cast<std::uint16_t>(prefix);
        FLastPixels[code] = static_cast<std::uint8_t>(pixel);
        // The ancestor `taken - 1` pixels above prefix reaches code through
        // path, taken pixels long: its entries that start with path now lead
        // to code, whatever the pixels after it.
        std::uint32_t ancestor = prefix, path = pixel;
        for (unsigned taken = 1; taken <= HopPixels; ++taken) {
            const unsigned free = HopPixels - taken;
            std::fill_n(FHops + (ancestor << HopPixels | path << free), 1u << free,
                        static_cast<std::uint16_t>(code | taken << TakenShift));
            if (ancestor < FRootCount) break;
            path |= std::uint32_t(FLastPixels[ancestor]) << taken;
            ancestor = FParents[ancestor];
        }
    }
    static std::uint32_t CodeOf(std::uint32_t entry) { return entry & CodeMask; }

private:
    // A code without children: its hops stay on it, taking nothing.
    void MakeLeaf(std::uint32_t code) {
        std::fill_n(FHops + (code << HopPixels), 1u << HopPixels, static_cast<std::uint16_t>(code));
        FChildren[code << 1] = FChildren[code << 1 | 1] = 0;
    }

    std::uint16_t* FHops;
    std::uint32_t* FChildren;
    std::uint16_t* FParents;
    std::uint8_t* FLastPixels;
    std::uint32_t FRootCount;
};

// Per code, the 8 pixels that followed it the last time a string went on
// through them one at a time, and the code they led to. Such a string exists
// until the next clear, so the next string that meets the same 8 pixels
// after the same code takes them at once. Entries count only under the
// current stamp, which every clear renews.
struct TJump {
    std::uint64_t Pixels;
    std::uint32_t Stamp;
    std::uint32_t Code;
};

inline std::uint64_t LoadPixels8(const std::uint8_t* pixels) {
    std::uint64_t eight;
    std::memcpy(&eight, pixels, 8);
    return eight;
}

} // namespace vv::lzw
