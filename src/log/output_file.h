// A text file that a report or a save writes. Every write is checked: a full disk, a
// closed stream or a failed close must never pass for a finished file. The first
// failure is kept with its reason; later writes do nothing.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

class cOutputFile {
public:
    // Creates (or empties) the file for writing; null when it cannot be opened.
    static std::unique_ptr<cOutputFile> Create(const std::string& path);
    // Writes to a stream that somebody else owns (standard output); Close flushes it
    // and leaves it open.
    cOutputFile(std::FILE* stream, std::string name);
    ~cOutputFile();
    cOutputFile(const cOutputFile&) = delete;
    cOutputFile& operator=(const cOutputFile&) = delete;

    // False once any write has failed (this one or an earlier one).
    bool Write(std::string_view text);
    bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Flushes and closes (or, for a stream owned elsewhere, flushes). False when that
    // or an earlier write failed.
    bool Close();

    bool Failed() const { return failed_; }
    // "Writing NAME failed: REASON": the message shown when a write failed.
    std::string FailureText() const;
    const std::string& Name() const { return name_; }
    std::FILE* Stream() { return stream_; }

private:
    cOutputFile(std::FILE* stream, std::string name, bool owned);
    void Fail(int error);

    std::FILE* stream_;
    std::string name_;
    bool owned_;
    bool failed_ = false;
    std::string reason_;
};

// Creates (or empties) the file of an output; null when it cannot be opened, after the
// warning of numbered error 17 with its name and the system's reason.
std::unique_ptr<cOutputFile> CreateOutputFile(const std::string& path);

// Shows the failure of a file write (ReportError) and returns 0, the result of a pass
// that could not write its output.
int ReportWriteFailure(const cOutputFile& file);
