#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct zip;
struct zip_stat;

// Reads the data of one archive entry after another. Stored and deflated
// entries go through zlib directly with large buffers (libzip's own layers cost
// about a sixth of the time); other methods go through libzip. The CRC is
// checked either way. Used only by ZipUtil; one instance serves a whole archive.
class ZipInflater {
public:
    ZipInflater();
    ~ZipInflater();
    ZipInflater(const ZipInflater&) = delete;
    ZipInflater& operator=(const ZipInflater&) = delete;

    // Starts on the entry that `entry` describes; `origem` names it in failures.
    // Throws nortavo::IoError.
    void open(zip* archive, const struct zip_stat& entry, std::string origem);

    // The next piece of data, valid until the next call; empty at the end, once
    // the CRC has matched. Throws nortavo::IoError on a read, inflate or CRC failure.
    std::span<const char> next();

private:
    struct Estado;
    std::unique_ptr<Estado> estado_;
};
