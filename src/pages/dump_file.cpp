#include "pages/dump_file.h"

cDumpFile::cDumpFile(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "rb"))
{
}

bool cDumpFile::Seek(int64_t offset)
{
    return file_ && std::fseek(file_.get(), static_cast<long>(offset), SEEK_SET) == 0;
}

int64_t cDumpFile::Tell()
{
    return file_ ? static_cast<int64_t>(std::ftell(file_.get())) : -1;
}

std::size_t cDumpFile::Read(uint8_t* buffer, std::size_t count)
{
    return file_ ? std::fread(buffer, 1, count, file_.get()) : 0;
}

void cDumpFile::ClearError()
{
    if (file_)
        std::clearerr(file_.get());
}

int64_t cDumpFile::Size()
{
    if (!file_)
        return -1;
    long here = std::ftell(file_.get());
    if (std::fseek(file_.get(), 0, SEEK_END) != 0)
        return -1;
    long size = std::ftell(file_.get());
    std::fseek(file_.get(), here, SEEK_SET);
    return size;
}

int64_t FirstPageOffsetForVersion(int32_t version)
{
    if (version < 600)
        return 2048;
    if (version == 600)
        return 2130;
    return 14336;
}
