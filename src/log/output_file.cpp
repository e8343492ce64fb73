#include "log/output_file.h"

#include "base/errors.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <vector>

std::unique_ptr<cOutputFile> cOutputFile::Create(const std::string& path)
{
    std::FILE* stream = std::fopen(path.c_str(), "w");
    if (!stream)
        return nullptr;
    return std::unique_ptr<cOutputFile>(new cOutputFile(stream, path, true));
}

cOutputFile::cOutputFile(std::FILE* stream, std::string name) : cOutputFile(stream, std::move(name), false) {}

cOutputFile::cOutputFile(std::FILE* stream, std::string name, bool owned)
    : stream_(stream), name_(std::move(name)), owned_(owned)
{
}

cOutputFile::~cOutputFile()
{
    if (stream_ && owned_)
        std::fclose(stream_);
}

void cOutputFile::Fail(int error)
{
    if (failed_)
        return;
    failed_ = true;
    reason_ = error ? std::strerror(error) : "the stream refused the data";
}

bool cOutputFile::Write(std::string_view text)
{
    if (failed_ || !stream_) {
        Fail(EBADF);
        return false;
    }
    if (text.empty())
        return true;
    errno = 0;
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), stream_);
    if (written != text.size() || std::ferror(stream_)) {
        Fail(errno);
        return false;
    }
    return true;
}

bool cOutputFile::Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    char small[512];
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    bool ok;
    if (n < 0) {
        Fail(EINVAL);
        ok = false;
    } else if (static_cast<std::size_t>(n) < sizeof small) {
        ok = Write(std::string_view(small, static_cast<std::size_t>(n)));
    } else {
        std::vector<char> large(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(large.data(), large.size(), format, copy);
        ok = Write(std::string_view(large.data(), static_cast<std::size_t>(n)));
    }
#pragma GCC diagnostic pop
    va_end(copy);
    return ok;
}

bool cOutputFile::Close()
{
    if (!stream_)
        return !failed_;
    errno = 0;
    if (std::fflush(stream_) != 0 || std::ferror(stream_))
        Fail(errno);
    if (owned_) {
        errno = 0;
        if (std::fclose(stream_) != 0)
            Fail(errno);
    }
    stream_ = nullptr;
    return !failed_;
}

std::string cOutputFile::FailureText() const
{
    return "Writing " + name_ + " failed: " + reason_ + "\nThe output is incomplete.\n";
}

std::unique_ptr<cOutputFile> CreateOutputFile(const std::string& path)
{
    errno = 0;
    std::unique_ptr<cOutputFile> file = cOutputFile::Create(path);
    if (!file)
        WarnFileNotOpened(path, errno);
    return file;
}

int ReportWriteFailure(const cOutputFile& file)
{
    ReportErrorText(file.FailureText());
    return 0;
}
