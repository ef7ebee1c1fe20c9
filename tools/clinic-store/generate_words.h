// The generators' source of chance and of plausible Chinese text. Our own
// small generator, so that a seed gives the same store on every machine and
// library.
#pragma once

#include <cstdint>
#include <string>

#include "platform/store/value.h"

namespace generate {

class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();                // splitmix64
    int below(int n);                    // 0 .. n-1
    int between(int lo, int hi);         // lo .. hi inclusive
    bool chance(int inThousand);         // true in about inThousand of 1000 draws
    template <std::size_t N>
    const char* pick(const char* const (&pool)[N]) { return pool[below(static_cast<int>(N))]; }

private:
    std::uint64_t state_;
};

std::string personName(Random& r);     // 2 or 3 characters
std::string address(Random& r);        // province, city, district, street and number
std::string employer(Random& r);
std::string mobile(Random& r);         // 11 digits
std::string familyMember(Random& r);   // "丈夫 王强"
std::string doctor(Random& r);

// The visit's notes, together a few hundred characters.
std::string complaint(Random& r);
std::string history(Random& r);
std::string findings(Random& r);
std::string diagnosis(Random& r);
std::string treatment(Random& r);
std::string prescription(Random& r);
std::string ultrasoundSite(Random& r);
std::string ultrasoundResult(Random& r);
std::string ultrasoundAdvice(Random& r);

// A small ultrasound-like grey picture (a bitmap file in the stored picture
// form of a graphic field: an 8-byte header, then the file).
store::Blob thumbnail(Random& r);

std::string drugName(Random& r);
std::string drugSpec(Random& r);
std::string maker(Random& r);
std::string supplierName(Random& r);

}  // namespace generate
