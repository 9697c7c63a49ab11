#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

struct zip;
struct zip_stat;

// Reads the data of one archive entry after another. Deflated entries go
// through ISA-L's streaming inflater (well ahead of zlib), stored ones are read
// as they are, both with large fixed buffers and their CRC-32 checked here;
// other methods go through libzip, which checks the CRC itself. Used only by
// ZipUtil; one instance serves a whole archive.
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
