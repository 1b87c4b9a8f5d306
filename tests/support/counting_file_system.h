#pragma once
// A file system that passes every call to another one and counts the
// directory listings, status lookups, file opens and directories held open,
// to tell how often each was done, and the bytes read from the files it
// opened, to tell how much of them was read.

#include <atomic>
#include <cstdint>
#include <memory>

#include "runtime/file_system.h"

namespace quillmere::testing {

// A stream that passes every call to another one and adds the bytes it
// hands out to a count, which may be shared by the worker threads.
class CountingStream final : public ByteStream {
public:
    CountingStream(std::unique_ptr<ByteStream> inner, std::atomic<std::int64_t>& bytesRead)
        : inner_(std::move(inner)), bytesRead_(bytesRead) {}

    std::size_t Read(void* buffer, std::size_t size, std::size_t count) override {
        const std::int64_t before = inner_->Tell();
        const std::size_t items = inner_->Read(buffer, size, count);
        bytesRead_ += inner_->Tell() - before;
        return items;
    }
    bool Seek(std::int64_t offset, SeekOrigin origin) override { return inner_->Seek(offset, origin); }
    std::int64_t Tell() const override { return inner_->Tell(); }
    int GetC() override {
        const int byte = inner_->GetC();
        if (byte >= 0) ++bytesRead_;
        return byte;
    }
    bool Eof() const override { return inner_->Eof(); }
    std::int64_t Size() const override { return inner_->Size(); }
    void WillReadWhole() override { inner_->WillReadWhole(); }

private:
    std::unique_ptr<ByteStream> inner_;
    std::atomic<std::int64_t>& bytesRead_;
};

class CountingFileSystem final : public FileSystem {
public:
    explicit CountingFileSystem(const FileSystem& inner) : inner_(inner) {}

    DirectoryListing ListDirectory(const std::string& path) const override {
        ++listings_;
        return inner_.ListDirectory(path);
    }
    std::optional<DirectoryIdentity> IdentifyDirectory(const std::string& path) const override {
        return inner_.IdentifyDirectory(path);
    }
    FileStatus Status(const std::string& path) const override {
        ++statuses_;
        return inner_.Status(path);
    }
    std::unique_ptr<ByteStream> OpenRegularFile(const std::string& path, std::string& error) const override {
        ++opens_;
        return Counted(inner_.OpenRegularFile(path, error));
    }
    DirectoryHandle OpenDirectory(const std::string& path) const override {
        ++directoryOpens_;
        return inner_.OpenDirectory(path);
    }
    FileStatus StatusIn(const DirectoryHandle& directory, const std::string& name) const override {
        ++statuses_;
        return inner_.StatusIn(directory, name);
    }
    std::unique_ptr<ByteStream> OpenRegularFileIn(const DirectoryHandle& directory, const std::string& name,
                                                  std::string& error) const override {
        ++opens_;
        return Counted(inner_.OpenRegularFileIn(directory, name, error));
    }

    int listings() const { return listings_; }
    int statuses() const { return statuses_; }
    int opens() const { return opens_; }
    int directoryOpens() const { return directoryOpens_; }
    std::int64_t bytesRead() const { return bytesRead_; }

private:
    std::unique_ptr<ByteStream> Counted(std::unique_ptr<ByteStream> stream) const {
        if (stream == nullptr) return stream;
        return std::make_unique<CountingStream>(std::move(stream), bytesRead_);
    }

    const FileSystem& inner_;
    mutable std::atomic<int> listings_ = 0;
    mutable std::atomic<int> statuses_ = 0;
    mutable std::atomic<int> opens_ = 0;
    mutable std::atomic<int> directoryOpens_ = 0;
    mutable std::atomic<std::int64_t> bytesRead_ = 0;
};

}  // namespace quillmere::testing
