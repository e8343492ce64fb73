// The generator's only source of chance: xoshiro256** seeded through splitmix64, with
// its own range reduction, so that one seed gives the same bytes with every compiler and
// standard library (the distributions of <random> are not portable).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mkimage {

class Rng {
public:
    explicit Rng(uint64_t seed);
    // An independent stream for one concern (workload, dump order, filler), so that
    // options of one concern never change the bytes of another.
    Rng Fork(uint64_t stream) const;

    uint64_t Next();
    uint64_t Below(uint64_t n);                    // 0 .. n-1 (n > 0)
    int64_t Range(int64_t lo, int64_t hi);         // lo .. hi inclusive
    bool Chance(double p);                         // true with probability p
    double Unit();                                 // [0, 1)
    // Index chosen with the given non-negative weights (at least one positive).
    size_t Weighted(const std::vector<double>& weights);
    template <class T> const T& Pick(const std::vector<T>& v) { return v[Below(v.size())]; }
    template <class T> void Shuffle(std::vector<T>& v) {
        for (size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[Below(i)]);
    }

private:
    uint64_t s_[4];
    uint64_t seed_;
};

}  // namespace mkimage
