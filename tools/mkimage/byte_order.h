// Writing multi-byte values into a page image in the byte order of the server that the
// image stands for. A big-endian ("risc") server stores every integer most significant
// byte first; a little-endian ("I386") one least significant first. Floating values are
// stored as their IEEE bytes in the same order. The generator keeps its own writers: the
// program's readers are checked against them, never the other way round.
#pragma once

#include <cstdint>
#include <cstring>

namespace mkimage {

enum class ByteOrder { Big, Little };

inline void Put8(uint8_t* p, uint32_t v) { p[0] = static_cast<uint8_t>(v); }

inline void Put16(uint8_t* p, uint32_t v, ByteOrder order) {
    if (order == ByteOrder::Big) {
        p[0] = static_cast<uint8_t>(v >> 8);
        p[1] = static_cast<uint8_t>(v);
    } else {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
    }
}

inline void Put32(uint8_t* p, uint32_t v, ByteOrder order) {
    if (order == ByteOrder::Big) {
        p[0] = static_cast<uint8_t>(v >> 24);
        p[1] = static_cast<uint8_t>(v >> 16);
        p[2] = static_cast<uint8_t>(v >> 8);
        p[3] = static_cast<uint8_t>(v);
    } else {
        p[0] = static_cast<uint8_t>(v);
        p[1] = static_cast<uint8_t>(v >> 8);
        p[2] = static_cast<uint8_t>(v >> 16);
        p[3] = static_cast<uint8_t>(v >> 24);
    }
}

inline void Put64(uint8_t* p, uint64_t v, ByteOrder order) {
    for (int i = 0; i < 8; ++i) {
        int shift = order == ByteOrder::Big ? 56 - 8 * i : 8 * i;
        p[i] = static_cast<uint8_t>(v >> shift);
    }
}

inline uint32_t Get16(const uint8_t* p, ByteOrder order) {
    return order == ByteOrder::Big ? (uint32_t(p[0]) << 8) | p[1] : (uint32_t(p[1]) << 8) | p[0];
}

inline uint32_t Get32(const uint8_t* p, ByteOrder order) {
    if (order == ByteOrder::Big)
        return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    return (uint32_t(p[3]) << 24) | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
}

inline void PutFloat32(uint8_t* p, float f, ByteOrder order) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    Put32(p, bits, order);
}

inline void PutFloat64(uint8_t* p, double d, ByteOrder order) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    Put64(p, bits, order);
}

}  // namespace mkimage
