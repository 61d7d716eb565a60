#pragma once
// Helpers of the file system tests: a temporary folder, files on disk, ZIP
// archives written with minizip, and a log that keeps its lines.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <minizip/zip.h>
#include <zlib.h>

#include "foundation/LogSystem.h"

namespace filetest {

class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/quellmoor-fs-XXXXXX";
        const char* made = mkdtemp(pattern);
        path_ = made ? made : "";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline void writeFile(const std::string& path, const std::string& contents)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary);
    out << contents;
}

inline std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Overwrites a 32-bit little-endian field in every record with the signature
// (0x04034b50 member headers, 0x02014b50 directory records, 0x06054b50 the end record).
inline void patchRecords(std::string& bytes, uint32_t signature, size_t offset, uint32_t value)
{
    for (size_t i = 0; i + offset + 4 <= bytes.size(); ++i) {
        uint32_t found;
        std::memcpy(&found, bytes.data() + i, 4);
        if (found == signature)
            std::memcpy(&bytes[i + offset], &value, 4);
    }
}

struct ZipEntry {
    std::string name;  // a name ending with "/" is a folder entry
    std::string contents;
    bool stored = false;  // no compression
};

// Writes an archive; folder entries and stored entries hold their bytes as they are.
inline bool makeZip(const std::string& path, const std::vector<ZipEntry>& entries, int year = 2020)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    for (const ZipEntry& entry : entries) {
        zip_fileinfo info{};
        info.tmz_date = {30, 15, 10, 2, 5, uInt(year)};  // 2 June, 10:15:30
        bool folder = !entry.name.empty() && entry.name.back() == '/';
        int method = folder || entry.stored ? 0 : Z_DEFLATED;
        ok = ok && zipOpenNewFileInZip64(zip, entry.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                         Z_DEFAULT_COMPRESSION, 0) == ZIP_OK;
        if (ok && !entry.contents.empty())
            ok = zipWriteInFileInZip(zip, entry.contents.data(), unsigned(entry.contents.size())) == ZIP_OK;
        ok = ok && zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// Keeps every line logged while it is installed.
class CaptureLog : public LogSystemBase {
public:
    void print(const String& text) override { lines.push_back(text); }
    void printDeveloper(const String& text) override { lines.push_back(text); }
    void printWarning(const String& text) override { lines.push_back(text); }
    void printError(const String& text) override { lines.push_back(text); }

    bool has(const std::string& text) const
    {
        for (const String& line : lines)
            if (line == text)
                return true;
        return false;
    }
    bool hasContaining(const std::string& text) const
    {
        for (const String& line : lines)
            if (static_cast<const std::string&>(line).find(text) != std::string::npos)
                return true;
        return false;
    }

    std::vector<String> lines;
};

// Installs a CaptureLog for the length of a scope.
class ScopedCaptureLog {
public:
    ScopedCaptureLog() : log_(new CaptureLog()) { LogSystemBase::install(log_); }
    ~ScopedCaptureLog() { LogSystemBase::destroy(); }
    CaptureLog& operator*() { return *log_; }
    CaptureLog* operator->() { return log_; }

private:
    CaptureLog* log_;
};

// Sets an environment variable for the length of a scope; null unsets it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        const char* old = getenv(name);
        hadOld_ = old != nullptr;
        if (old)
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (hadOld_)
            setenv(name_.c_str(), old_.c_str(), 1);
        else
            unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::string old_;
    bool hadOld_ = false;
};

}
