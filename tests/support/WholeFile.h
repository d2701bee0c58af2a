#pragma once
// Whole files read and written in one go, for tests that compare or alter
// a build's files.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// The bytes of the file at `path`; empty when it cannot be read.
inline std::vector<uint8_t> ReadWholeFile(const std::wstring& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path.c_str(), L"rb"), &fclose);
    std::vector<uint8_t> bytes;
    if (!file)
        return bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = fread(chunk, 1, sizeof(chunk), file.get())) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    return bytes;
}

// Writes `bytes` as the whole file at `path`; false when that fails.
inline bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path.c_str(), L"wb"), &fclose);
    return file && fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
           fclose(file.release()) == 0;
}
