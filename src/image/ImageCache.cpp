/*
 * Caches images by resolved path and hands them out as shared const images. It re-reads an image
 * whose file vanished or whose write time changed. A path is tried as given, then against a search
 * list seeded from HX_IMAGE_PATH and extended by add. The list is an immutable vector replaced
 * whole, so resolve reads a snapshot without the directories mutex. The entries mutex spans both
 * resolving and reading.
 */
#include "image/ImageCache.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

#include <boost/filesystem/operations.hpp>
#include <boost/format.hpp>

#include "geo/ExpandVariables.h"
#include "geo/Log.h"

namespace HX {

namespace fs = boost::filesystem;

namespace {

constexpr std::size_t kInitialBucketCount = 16;

bool existsQuietly(const fs::path& path) {
    boost::system::error_code error;
    return fs::exists(path, error);
}

bool isDirectoryQuietly(const fs::path& path) {
    boost::system::error_code error;
    return fs::is_directory(path, error);
}

/// Whether the file behind a cached image disappeared or was rewritten since it was read.
bool isStale(const fs::path& path, const Image& image) {
    boost::system::error_code error;
    const std::time_t lastWrite = fs::last_write_time(path, error);
    return error || lastWrite != image.modificationTime();
}

}  // namespace

ImageCache::ImageCache()
    : m_entries(kInitialBucketCount), m_directories(std::make_shared<const DirectoryList>()) {
    m_entries.max_load_factor(1.0f);
    if (const char* searchPath = std::getenv("HX_IMAGE_PATH")) {
        add(searchPath);
    }
}

ImageCache::Ptr ImageCache::global() {
    static const Ptr cache = std::make_shared<ImageCache>();
    return cache;
}

Image::ConstPtr ImageCache::get(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_entriesMutex);
    const fs::path resolved = resolve(path);
    if (!resolved.empty()) {
        const std::string key = resolved.string();
        const auto entry = m_entries.find(key);
        if (entry != m_entries.end()) {
            // A vanished file or a changed write time drops the entry, so if the re-read fails,
            // nothing stays cached for that key.
            if (!isStale(resolved, *entry->second)) {
                return entry->second;
            }
            logInfo((boost::format("Re-reading Image %1% ...") % key).str());
            m_entries.erase(entry);
        }
        // The read runs under the entries lock, so other lookups wait for it. Only a loaded image
        // is cached, so a failed read is tried again on the next get.
        auto image = std::make_shared<const Image>(key);
        if (image->loaded()) {
            m_entries.emplace(key, image);
            return image;
        }
    }
    // Reached both when nothing resolves and when a resolved file fails to load; the message shows
    // the path as requested.
    logError((boost::format("%1% does not exist!") % path).str());
    return nullptr;
}

void ImageCache::add(const std::string& directories) {
    std::lock_guard<std::mutex> lock(m_directoriesMutex);
    // Copies the current list and publishes the extended copy, so snapshots already held stay
    // unchanged, and the mutex keeps two adds from losing each other's directories.
    auto extended = std::make_shared<DirectoryList>(*this->directories());
    std::istringstream entries(directories);
    for (std::string entry; std::getline(entries, entry, ';');) {
        const fs::path directory = expandVariables(entry);
        // Empty, missing or non-directory entries and duplicates are dropped; the rest keep their
        // first-seen order.
        if (isDirectoryQuietly(directory) &&
            std::find(extended->begin(), extended->end(), directory) == extended->end()) {
            extended->push_back(directory);
        }
    }
    std::atomic_store(&m_directories, std::shared_ptr<const DirectoryList>(std::move(extended)));
}

std::vector<fs::path> ImageCache::searchDirectories() const {
    return *directories();
}

std::shared_ptr<const ImageCache::DirectoryList> ImageCache::directories() const {
    return std::atomic_load(&m_directories);
}

fs::path ImageCache::resolve(const std::string& path) const {
    std::string slashed = path;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    const fs::path requested = expandVariables(slashed);
    if (existsQuietly(requested)) {
        return requested;
    }
    const auto searchList = directories();
    // For a missing "maps/wood.exr", every directory's wood.exr is tried before any directory's
    // maps/wood.exr.
    for (const fs::path& directory : *searchList) {
        const fs::path candidate = directory / requested.filename();
        if (existsQuietly(candidate)) {
            return candidate;
        }
    }
    for (const fs::path& directory : *searchList) {
        const fs::path candidate = directory / requested.relative_path();
        if (existsQuietly(candidate)) {
            return candidate;
        }
    }
    return fs::path();
}

}  // namespace HX
