// The password of the login: read once, held in memory that is wiped, and gone before
// the work starts. While it is held the process makes no core dump.
#pragma once

#include <sys/resource.h>

#include <array>
#include <cstddef>
#include <string_view>

// No core dump while a password is held: the process is not dumpable and its core
// size limit is 0 from construction until Release (or destruction), which put both
// back as they were.
class cNoCoreDumps {
public:
    cNoCoreDumps();
    ~cNoCoreDumps() { Release(); }
    cNoCoreDumps(const cNoCoreDumps&) = delete;
    cNoCoreDumps& operator=(const cNoCoreDumps&) = delete;
    void Release();

private:
    bool held_ = false;
    bool dumpable_ = true;
    rlim_t coreLimit_ = 0;
};

// A secret in a buffer of its own, wiped (explicit_bzero) when it is replaced or goes.
class cSecret {
public:
    cSecret() = default;
    ~cSecret() { Wipe(); }
    cSecret(const cSecret&) = delete;
    cSecret& operator=(const cSecret&) = delete;

    // A text longer than the buffer holds is kept as the whole buffer, which is longer
    // than any password a login takes (so that it is refused, never cut).
    void Append(char c);
    std::string_view View() const { return {bytes_.data(), size_}; }
    void Wipe();

private:
    std::array<char, 64> bytes_{};
    std::size_t size_ = 0;
};

// One line of the descriptor, read with read(2) a byte at a time, so that nothing after
// the line is taken from it and no stream buffer keeps a copy; a "\r" before the line
// end is dropped. False when nothing could be read at all (end of input or an error).
bool ReadSecretLine(int fd, cSecret& secret);

// Takes the variable's value (false when it is not set) and removes the variable from
// the environment, its text wiped where it lay (so that /proc/PID/environ no longer
// shows it).
bool TakeSecretVariable(const char* name, cSecret& secret);
