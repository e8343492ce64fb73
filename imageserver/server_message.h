// Server messages: what the image server says through the message handler when a batch,
// a change of database or a page read fails. The numbers follow the servers' own where
// one fits; the 17xxx ones are this server's own (documented in README.md).
#pragma once

#include <stdexcept>
#include <string>

namespace imageserver {

struct ServerMessage {
    int number = 0;
    int state = 1;
    int severity = 16;
    std::string text;
};

inline constexpr int kMsgBatchNotUnderstood = 102;  // severity 15
inline constexpr int kMsgNoSuchDatabase = 911;      // severity 11
inline constexpr int kMsgNotAUser = 916;            // severity 14
inline constexpr int kMsgNeedsSaRole = 10353;       // severity 14
inline constexpr int kMsgImageDefect = 17001;       // severity 16: a file or row of the image is unusable
inline constexpr int kMsgPageOutsideDatabase = 17002;  // severity 16
inline constexpr int kMsgInjectedFailure = 17003;   // severity 16: TESSAROK_FAIL_*_AFTER

// Thrown inside the engine; the entry points turn it into a message and a failure result.
class ServerFailure : public std::runtime_error {
public:
    explicit ServerFailure(ServerMessage message)
        : std::runtime_error(message.text), message_(std::move(message)) {}
    const ServerMessage& message() const { return message_; }

private:
    ServerMessage message_;
};

// A defect of the image's files (unreadable file, malformed table, value out of range).
[[noreturn]] inline void ThrowImageDefect(const std::string& text) {
    throw ServerFailure({kMsgImageDefect, 1, 16, text});
}

}  // namespace imageserver
