/*
 * Wraps C stdio and POSIX calls for work on files and directories, by path or by open handle, and
 * adds an integer power. Bad arguments and failed calls show only in the results: false, 0, null
 * or an empty text. The functions share no state; readWholeFileByPath chains open, length, read
 * and close, and makeDirectories climbs to the parent with stripFileName.
 */
#include "foundation/FileSystemDetail.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>

using namespace fileDetail;

// ---------------------------------------------------------------------------
// Free functions

FILE* fileOpen(const String& path, const char* mode)
{
    if (path.empty() || !mode)
        return nullptr;
    return fopen(path.c_str(), mode);
}

bool fileClose(FILE* handle)
{
    return handle && fclose(handle) == 0;
}

int fileRead(FILE* handle, void* buffer, int count)
{
    if (!handle || !buffer || count <= 0)
        return 0;
    return int(fread(buffer, 1, size_t(count), handle));
}

int writeBytesToFile(FILE* handle, const void* data, int count)
{
    if (!handle || !data || count <= 0)
        return 0;
    return int(fwrite(data, 1, size_t(count), handle));
}

int writeStringToFile(FILE* handle, const String& text)
{
    if (text.size() > size_t(INT_MAX))
        return 0;
    return writeBytesToFile(handle, text.data(), int(text.size()));
}

// Measures by seeking to the end, then seeks back to the caller's position; a length past INT_MAX
// is given as INT_MAX.
int getFileLength(FILE* handle)
{
    if (!handle)
        return 0;
    off_t position = ftello(handle);
    if (position < 0 || fseeko(handle, 0, SEEK_END) != 0)
        return 0;
    off_t end = ftello(handle);
    fseeko(handle, position, SEEK_SET);
    if (end < 0)
        return 0;
    return end > off_t(INT_MAX) ? INT_MAX : int(end);
}

bool removePath(const String& path)
{
    return !path.empty() && remove(path.c_str()) == 0;
}

bool renamePath(const String& oldPath, const String& newPath)
{
    return !oldPath.empty() && !newPath.empty() && rename(oldPath.c_str(), newPath.c_str()) == 0;
}

bool getFileModificationTime(const String& path, CalendarTime& time)
{
    time = CalendarTime();
    struct stat info;
    if (path.empty() || stat(path.c_str(), &info) != 0)
        return false;
    struct tm local;
    if (!localtime_r(&info.st_mtime, &local))
        return false;
    time.second = local.tm_sec;
    time.minute = local.tm_min;
    time.hour = local.tm_hour;
    time.day = local.tm_mday;
    // Months count from 0 and years from 1900, as localtime_r gives them, so March 2024 is 2 and
    // 124.
    time.month = local.tm_mon;
    time.year = local.tm_year;
    return true;
}

bool isLaterTime(const CalendarTime& first, const CalendarTime& second)
{
    const int a[] = {first.year, first.month, first.day, first.hour, first.minute, first.second};
    const int b[] = {second.year, second.month, second.day, second.hour, second.minute, second.second};
    // The first unequal field decides, from the year down: 1 January 124 is later than 31 December
    // 123, and equal times give false.
    for (int i = 0; i < 6; ++i)
        if (a[i] != b[i])
            return a[i] > b[i];
    return false;
}

void readWholeFileByPath(const String& path, char*& buffer, int& length)
{
    buffer = nullptr;
    length = 0;
    FILE* handle = fileOpen(path, "rb");
    if (!handle)
        return;
    const int size = getFileLength(handle);
    readWhole(path, size, size, buffer, length, [&](char* into, int count) { return fileRead(handle, into, count); });
    fileClose(handle);
}

// "a/b/c.txt" becomes "a/b", and "/c.txt" becomes empty with true; without a slash path stays as
// it is.
bool stripFileName(String& path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return false;
    path.resize(slash);
    return true;
}

String getCurrentDirectory()
{
    char buffer[1024];
    if (!getcwd(buffer, sizeof(buffer)))
        return String();
    return String(buffer);
}

bool makeDirectories(const String& path, bool withParents)
{
    if (path.empty())
        return false;
    if (mkdir(path.c_str(), 0770) == 0)
        return true;
    if (errno == EEXIST)
        return isDirectoryPath(path);
    if (!withParents)
        return false;
    String parent = path;
    if (!stripFileName(parent) || parent.empty() || parent == path)
        return false;
    // For "a/b/c" with nothing there, the calls climb to "a" and make each level on the way back.
    // The result is not needed: the mkdir below fails if the parent is still missing.
    makeDirectories(parent, true);
    if (mkdir(path.c_str(), 0770) == 0)
        return true;
    return errno == EEXIST && isDirectoryPath(path);
}

namespace Math {

int pow(int base, int exponent)
{
    float value = float(std::pow(double(float(base)), double(exponent)));
    // Halves round up: 2 to the power -1 gives 1, and to the power -2 gives 0.
    double rounded = std::floor(double(value) + 0.5);
    if (std::isnan(rounded))
        return 0;
    // The limits come before the cast, which is undefined for a value outside int; 10 to the power
    // 10 gives INT_MAX.
    if (rounded >= double(INT_MAX))
        return INT_MAX;
    if (rounded <= double(INT_MIN))
        return INT_MIN;
    return int(rounded);
}

}
