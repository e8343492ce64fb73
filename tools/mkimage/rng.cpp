/*
 * Produces the random numbers behind the generated data. The seed is expanded into four state
 * words, Next advances them, and the other draws are built on Next, so the number and order of
 * calls decide every later value.
 */
#include "rng.h"

namespace mkimage {

namespace {
uint64_t SplitMix(uint64_t& x) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}
uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
}  // namespace

Rng::Rng(uint64_t seed) : seed_(seed) {
    uint64_t x = seed;
    for (auto& s : s_) s = SplitMix(x);
}

// Derives the child from the stored seed, not the current state, so it does not matter how many
// numbers were drawn before the fork.
Rng Rng::Fork(uint64_t stream) const {
    uint64_t x = seed_ ^ (stream * 0xD1B54A32D192ED03ull);
    return Rng(SplitMix(x));
}

uint64_t Rng::Next() {
    uint64_t result = Rotl(s_[1] * 5, 7) * 9;
    uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = Rotl(s_[3], 45);
    return result;
}

uint64_t Rng::Below(uint64_t n) {
    // Lemire's multiply-shift with rejection: exact and portable.
    unsigned __int128 m = static_cast<unsigned __int128>(Next()) * n;
    uint64_t low = static_cast<uint64_t>(m);
    if (low < n) {
        // This is 2^64 mod n, 4 for n = 6; rejecting lower products removes the bias.
        uint64_t threshold = (0 - n) % n;
        while (low < threshold) {
            m = static_cast<unsigned __int128>(Next()) * n;
            low = static_cast<uint64_t>(m);
        }
    }
    return static_cast<uint64_t>(m >> 64);
}

int64_t Rng::Range(int64_t lo, int64_t hi) {
    if (hi <= lo) return lo;
    return lo + static_cast<int64_t>(Below(static_cast<uint64_t>(hi - lo) + 1));
}

double Rng::Unit() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }

// The certain cases return without drawing, so they leave the sequence untouched.
bool Rng::Chance(double p) {
    if (p <= 0) return false;
    if (p >= 1) return true;
    return Unit() < p;
}

size_t Rng::Weighted(const std::vector<double>& weights) {
    double total = 0;
    for (double w : weights) total += w > 0 ? w : 0;
    double r = Unit() * total;
    for (size_t i = 0; i < weights.size(); ++i) {
        double w = weights[i] > 0 ? weights[i] : 0;
        if (r < w) return i;
        r -= w;
    }
    // Rounding can leave r just past the last weight; the last positive one is then taken.
    for (size_t i = weights.size(); i > 0; --i)
        if (weights[i - 1] > 0) return i - 1;
    return 0;
}

}  // namespace mkimage
